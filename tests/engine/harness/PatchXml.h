#pragma once

// Builders of DSP patch XML for tests: a document around a root container, and
// modules, containers, pins and wires inside it. All return plain XML text.

#include <string>

namespace engine_test::patch
{

/// `<Document><DSP><Module Type="Container" Id="rootId" ...>inner</Module></DSP></Document>`.
std::string document(const std::string& inner, int rootId = 1, const std::string& rootAttributes = {});
/// `<Module Type="type" Id="id" ...>inner</Module>`; put these inside modules().
std::string module(const std::string& type, int id, const std::string& inner = {}, const std::string& attributes = {});
/// `<Modules>…</Modules>`.
std::string modules(const std::string& inner);
/// `<Lines>…</Lines>`.
std::string lines(const std::string& inner);
/// One wire; pin indexes of 0 are left out as the writer does.
std::string line(int from, int fromPin, int to, int toPin);
/// `<Plugs>…</Plugs>`.
std::string plugs(const std::string& inner);
/// A pin the patch creates.
std::string dynamicPin(int direction, int datatype, const std::string& attributes = {});
/// A default for an existing pin.
std::string pinDefault(int index, const std::string& text);
/// `<PatchManager ...><Parameters>inner</Parameters></PatchManager>`.
std::string patchManager(const std::string& parameters = {}, const std::string& attributes = {});
/// A host-control parameter holding one value (class id `dataType`).
std::string hostControlParameter(int hostControl, int dataType, const std::string& value, int moduleHandle = -1);

} // namespace engine_test::patch
