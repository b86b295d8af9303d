#pragma once

/// Installs the document layer's makers in the registry: the document object of
/// each description kind and the links pin descriptions put in front of themselves.
/// The program calls it at start-up; tests call it in their fixtures.
void installDocumentServices();
