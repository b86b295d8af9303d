#pragma once

// A pin's `Plug` element of the engine patch, started only when something is
// written into it: most pins write nothing. The module's `Plugs` list is
// started before the first pin's element.

class XmlOut;

class PlugElement
{
public:
    /// Writes into `out`; `listOpen` (null for a lone pin) says whether the module's `Plugs` is started.
    PlugElement(XmlOut& out, bool* listOpen) : out_(out), listOpen_(listOpen) {}

    /// The writer, the element started. // [GUI thread]
    XmlOut& get();
    /// Whether anything was written into the element. // [GUI thread]
    bool started() const { return started_; }
    /// Ends the element, when it was started. // [GUI thread]
    void finish();

private:
    XmlOut& out_;
    bool* listOpen_;
    bool started_ = false;
};
