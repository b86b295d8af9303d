/*
 * Walks the document in three ways: over one container's children, over everything below a
 * container, and from a pin to the pins it finally feeds. The two deeper walks keep a stack, one
 * entry per level, and after First or Next the stack is either empty, meaning done, or has a
 * current item on top. CurrentItem on those two reads the top unchecked, so callers must test
 * IsDone first.
 */
#include "document/it_doc_ob.h"

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/PlugIO4.h"

void it_doc_ob::First()
{
    position_ = container_->childList().begin();
    started_ = true;
}

void it_doc_ob::Next()
{
    if (!IsDone())
        ++position_;
}

bool it_doc_ob::IsDone()
{
    // Before First the position is a default iterator that must not be compared, so started_ is
    // tested first.
    return !started_ || position_ == container_->childList().end();
}

CDocOb* it_doc_ob::CurrentItem()
{
    return IsDone() ? nullptr : *position_;
}

void it_doc_ob_recursive::First()
{
    stack_.clear();
    stack_.push_back(std::make_unique<it_doc_ob>(root_));
    stack_.back()->First();
    if (stack_.back()->IsDone())
        stack_.pop_back();
}

void it_doc_ob_recursive::Next()
{
    if (stack_.empty())
        return;
    // A container is stepped into while its own level stays on it; popFinished moves past it
    // later. With children A (holding a1) and B the order is A, a1, B, and an empty container is
    // left at once.
    if (auto* container = dynamic_cast<CContainer*>(CurrentItem()))
    {
        stack_.push_back(std::make_unique<it_doc_ob>(container));
        stack_.back()->First();
    }
    else
    {
        stack_.back()->Next();
    }
    popFinished();
}

void it_doc_ob_recursive::popFinished()
{
    while (!stack_.empty() && stack_.back()->IsDone())
    {
        stack_.pop_back();
        if (!stack_.empty())
            stack_.back()->Next();
    }
}

void it_plug_destinations::push(IPlug* pin)
{
    std::list<CLine2*>& lines = pin->Connectors();
    Frame frame{pin, &lines, lines.begin(), nullptr};
    if (frame.position != lines.end())
        frame.destination = (*frame.position)->from == pin ? (*frame.position)->to : (*frame.position)->from;
    stack_.push_back(frame);
}

void it_plug_destinations::advance(Frame& frame)
{
    frame.destination = nullptr;
    if (frame.position == frame.lines->end())
        return;
    ++frame.position;
    if (frame.position != frame.lines->end())
        frame.destination = (*frame.position)->from == frame.pin ? (*frame.position)->to : (*frame.position)->from;
}

void it_plug_destinations::First()
{
    stack_.clear();
    entered_.clear();
    entered_.insert(start_);
    push(start_);
    skip();
}

void it_plug_destinations::Next()
{
    if (stack_.empty())
        return;
    advance(stack_.back());
    skip();
}

void it_plug_destinations::skip()
{
    while (!stack_.empty())
    {
        // push may move the stack's storage, so this reference is fetched again on each round.
        Frame& frame = stack_.back();
        if (!frame.destination)
        {
            // A cleared wire end (its pin went) also lands here once the list is exhausted.
            if (frame.position != frame.lines->end())
            {
                advance(frame);
                continue;
            }
            stack_.pop_back();
            if (!stack_.empty())
                advance(stack_.back());
            continue;
        }
        auto* io = dynamic_cast<CPlugIO4*>(frame.destination);
        if (!io)
            return;
        // entered_ holds the start and the tied pins only, so an ordinary pin reached by two
        // routes is reported twice.
        if (io->tiedPlug && entered_.insert(io->tiedPlug).second)
        {
            push(io->tiedPlug);
            continue;
        }
        // Untied, or its other side already walked (wiring that loops across containers).
        advance(frame);
    }
}
