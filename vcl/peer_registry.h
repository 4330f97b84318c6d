// Where the control classes meet a widgetset: for each control class the
// widgetset shows, the function that makes a control's peer. Each widgetset
// keeps one registry of its own, filled in its own source, so a new widgetset
// adds its files and changes no list elsewhere; a control class it does not
// register simply gets no peer there.
#pragma once

#include "vcl/widgetset.h"

#include <functional>
#include <memory>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

template <class... Context> class PeerRegistry {
public:
    template <class C>
    using Maker = std::unique_ptr<ControlPeer> (*)(C& control, Context... context);

    // Registers the maker of the peers of class C (the exact class: the
    // form reader creates controls of the registered classes only).
    template <class C> PeerRegistry& Add(Maker<C> make)
    {
        makers_[std::type_index(typeid(C))] = [make](TControl& control, Context... context) {
            return make(static_cast<C&>(control), context...);
        };
        return *this;
    }

    // Gives `control` the peer its class's maker makes. Returns false, and
    // leaves the control without a peer, when its class has no maker here.
    bool MakePeer(TControl& control, Context... context) const
    {
        auto found = makers_.find(std::type_index(typeid(control)));
        if (found == makers_.end())
            return false;
        control.SetPeer(found->second(control, context...));
        return true;
    }

private:
    std::unordered_map<std::type_index,
        std::function<std::unique_ptr<ControlPeer>(TControl&, Context...)>>
        makers_;
};
