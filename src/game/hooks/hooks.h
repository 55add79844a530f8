#pragma once
// The points where game code hands over to the edition's native code. Each hook runs the game's
// own behaviour until the edition sets its version (src/features, the shell).
//
// Every area that calls hooks lists them once, one row each, in its `hooks.inc`:
//   MORVA_HOOK(name, signature, "what it receives and answers, in words", the game's own)
// Its `hooks.h` declares them (hooks/declare.inc) in `game::hooks::<area>` and its `hooks.cpp`
// defines them with the game's own behaviour (hooks/define.inc), which also registers the
// area's table here, so that `reset()` puts every hook of every area back. This floor knows no
// area: it holds the slot type, the registry and the ways to set a hook by name.
//   hooks.cpp    the registry of the areas' tables
//   declare.inc  an area's declarations, define.inc its definitions and table
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "recomp/context.h"

namespace game::hooks {

template <typename Signature>
class Hook;

// One hook: the behaviour set now, the game's own it starts with and returns to, its name and
// what it receives. Called like the function it holds.
template <typename R, typename... Args>
class Hook<R(Args...)> {
public:
    using Function = R (*)(Args...);

    constexpr Hook(const char* name, const char* about, Function own)
        : name_(name), about_(about), own_(own), current_(own) {}
    Hook(const Hook&) = delete;
    Hook& operator=(const Hook&) = delete;

    R operator()(Args... args) const { return current_(std::forward<Args>(args)...); }

    // Sets `function`; null puts the game's own back.
    void set(Function function) { current_ = function ? function : own_; }
    void reset() { current_ = own_; }
    Function current() const { return current_; }
    Function own() const { return own_; }
    const char* name() const { return name_; }
    const char* about() const { return about_; }

private:
    const char* name_;
    const char* about_;
    Function own_;
    Function current_;
};

// Sets one hook by name, e.g. `hooks::set(hooks::widgets::morva_list_highlight, draw)`; null
// puts the game's own back.
template <typename Signature>
void set(Hook<Signature>& hook, typename Hook<Signature>::Function function) {
    hook.set(function);
}

// Sets a hook for a scope and puts back what it held before (tests).
template <typename Signature>
class [[nodiscard]] Override {
public:
    Override(Hook<Signature>& hook, typename Hook<Signature>::Function function)
        : hook_(hook), previous_(hook.current()) {
        hook.set(function);
    }
    ~Override() { hook_.set(previous_); }
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

private:
    Hook<Signature>& hook_;
    typename Hook<Signature>::Function previous_;
};

// The game's own where it does nothing: no result, or 0.
template <typename R, typename... Args>
R nothing(Args...) {
    if constexpr (!std::is_void_v<R>) return R{};
}

// The game's own where it hands one of its arguments back unchanged: argument `N` (from 0).
template <std::size_t N, typename R, typename... Args>
R argument(Args... args) {
    return static_cast<R>(std::get<N>(std::forward_as_tuple(args...)));
}

// An area's table of hooks. Made once per area by define.inc, it adds itself to the registry.
class Table {
public:
    Table(const char* area, int count, void (*reset)());
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    const char* area() const { return area_; }
    int count() const { return count_; }
    void reset() const { reset_(); }
    const Table* next() const { return next_; }

private:
    const char* area_;
    int count_;
    void (*reset_)();
    const Table* next_;
};

// The registered tables (every area whose hooks this program holds), newest first.
const Table* tables();
// Puts every hook of every area back to the game's own.
void reset();

}  // namespace game::hooks

// One row of an area's hooks.inc; declare.inc and define.inc give it its meaning.
#define MORVA_HOOK_STRING_(x) #x
#define MORVA_HOOK_STRING(x) MORVA_HOOK_STRING_(x)
