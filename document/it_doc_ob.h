#pragma once

// Walks of the document: the children of one container, everything below a
// container (pre-order), and the pins a pin finally feeds through containers.

#include <list>
#include <memory>
#include <set>
#include <vector>

#include "document/DocOb.h"

class CLine2;
class IPlug;

class it_doc_ob : public Iterator
{
public:
    explicit it_doc_ob(CContainer* container) : container_(container) {}
    void First() override;
    void Next() override;
    bool IsDone() override;
    CDocOb* CurrentItem() override;

private:
    CContainer* container_;
    std::list<CDocOb*>::iterator position_{};
    bool started_ = false;
};

class it_doc_ob_recursive : public Iterator
{
public:
    explicit it_doc_ob_recursive(CContainer* root) : root_(root) {}
    void First() override;
    void Next() override;
    bool IsDone() override { return stack_.empty(); }
    CDocOb* CurrentItem() override { return stack_.back()->CurrentItem(); }

private:
    void popFinished();

    CContainer* root_;
    std::vector<std::unique_ptr<it_doc_ob>> stack_;
};

/// The ordinary pins a pin finally feeds, following wires into and out of containers.
/// A tied pin that is reached again (wiring that loops across containers) is not entered twice.
class it_plug_destinations
{
public:
    explicit it_plug_destinations(IPlug* start) : start_(start) {}
    virtual ~it_plug_destinations() = default;
    virtual void First();
    virtual void Next();
    virtual bool IsDone() { return stack_.empty(); }
    virtual IPlug* CurrentItem() { return stack_.back().destination; }

private:
    struct Frame
    {
        IPlug* pin;
        std::list<CLine2*>* lines;
        std::list<CLine2*>::iterator position;
        IPlug* destination;
    };

    void push(IPlug* pin);
    void advance(Frame& frame);
    void skip();

    IPlug* start_;
    std::vector<Frame> stack_;
    std::set<IPlug*> entered_;
};
