#pragma once

// Observable values of the form toolkit. A view shows or edits a State<T> through
// a StateRef<T> bound to it; every change runs the callbacks of each bound
// reference (in binding order) and then the state's own. A form's Environment
// keeps states by name so that a rebuilt view finds its predecessor's state.
//
// GUI thread only: nothing is locked, and callbacks run inside set(). A callback
// must not bind, unbind or destroy references of the state that is notifying.

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/vorn_dialog_api.h"

namespace vorn_forms
{

/// What an environment or a view owns without knowing its value type.
class thing
{
public:
    virtual ~thing() = default;
};

template <typename T> class StateRef;

/// A value with change callbacks. References still bound when it goes are unbound.
template <typename T> class State : public thing
{
public:
    State() = default;
    explicit State(T initial) : value(std::move(initial)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() override;

    /// Stores the value and notifies; an equal value changes nothing and calls nothing.
    void set(T&& newValue)
    {
        if (newValue == value)
            return;
        value = std::move(newValue);
        for (StateRef<T>* ref : references)
            ref->notifyObservers();
        for (auto& observer : observers)
            observer();
    }
    void set(const T& newValue) { set(T(newValue)); }

    const T& get() const { return value; }

    /// Appends a change callback; callbacks go only with the state.
    void addObserver(std::function<void()> observer) { observers.push_back(std::move(observer)); }

    /// Forgets every entry of the reference; the reference itself is not touched.
    void release(StateRef<T>* ref) { references.erase(std::remove(references.begin(), references.end(), ref), references.end()); }

private:
    friend class StateRef<T>;

    T value{};
    std::vector<std::function<void()>> observers;
    std::vector<StateRef<T>*> references;
};

/// A view's handle on a state; unbinds itself when destroyed.
template <typename T> class StateRef : public thing
{
public:
    StateRef() = default;
    StateRef(const StateRef&) = delete;
    StateRef& operator=(const StateRef&) = delete;
    ~StateRef() override
    {
        if (source)
            source->release(this);
    }

    /// The bound state's value; an unbound reference reads an empty value.
    const T& get() const
    {
        static const T empty{};
        return source ? source->get() : empty;
    }
    /// Sets the bound state's value; an unbound reference ignores it.
    void set(T newValue)
    {
        if (source)
            source->set(std::move(newValue));
    }

    void addObserver(std::function<void()> observer) { observers.push_back(std::move(observer)); }

    /// Rebinds to `newSource` (null unbinds); no callback runs. Rebinding to the same
    /// state moves this reference to the end of its list.
    void setSource(State<T>* newSource)
    {
        if (source)
            source->release(this);
        source = newSource;
        if (source)
            source->references.push_back(this);
    }

    State<T>* getSource() const { return source; }

private:
    friend class State<T>;

    void notifyObservers()
    {
        for (auto& observer : observers)
            observer();
    }

    State<T>* source = nullptr;
    std::vector<std::function<void()>> observers;
};

// A view may outlive the state it follows (a binding replaced while its view
// lives); its reference then reads empty instead of freed memory.
template <typename T> State<T>::~State()
{
    for (StateRef<T>* ref : references)
        ref->source = nullptr;
}

/// Named states of one form, owned by it.
class Environment
{
public:
    Environment() = default;
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    ~Environment()
    {
        setDialogHost(nullptr);
        states.clear();
    }

    /// Binds `ref` to the state of that name, creating a zero state when the name is new.
    /// A name that holds a state of another type leaves `ref` unbound.
    template <typename T> void reg(StateRef<T>& ref, const std::string& name)
    {
        State<T>* state = nullptr;
        auto it = states.find(name);
        if (it != states.end())
        {
            state = dynamic_cast<State<T>*>(it->second.get());
        }
        else
        {
            auto created = std::make_unique<State<T>>();
            state = created.get();
            states.emplace(name, std::move(created));
        }
        ref.setSource(state);
    }

    /// Holds one reference to the host (null releases it).
    void setDialogHost(vorn::api::IDialogHost* host)
    {
        if (host)
            host->addRef();
        if (dialogHost)
            dialogHost->release();
        dialogHost = host;
    }
    vorn::api::IDialogHost* getDialogHost() const { return dialogHost; }

private:
    std::map<std::string, std::unique_ptr<thing>> states;
    vorn::api::IDialogHost* dialogHost = nullptr;
};

/// Model-level observer of the side panels.
class IObserver
{
public:
    virtual void OnModelWillChange() = 0;

protected:
    ~IObserver() = default;
};

/// A model that tells its observers before it changes; observers are not owned.
class IObservableObject
{
public:
    void addObserver(IObserver* observer) { observers.push_back(observer); }
    void notify()
    {
        for (IObserver* observer : observers)
            observer->OnModelWillChange();
    }

protected:
    std::vector<IObserver*> observers;
};

} // namespace vorn_forms
