#pragma once

// The plug-in identity a document gets on its first export: names, option bits,
// a four-character code and two class ids; later exports only number parameters.

class CMorvalentDocBase;

/// Numbers the exported parameters and, on the first export, sets the identity and marks
/// the document modified. Without an exporting container nothing changes.
void preExport(CMorvalentDocBase* document);

/// Gives the document two new random class ids that differ from each other.
void reGenerateUUID(CMorvalentDocBase* document);
