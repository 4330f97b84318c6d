/*
 * Keeps both ends of the ownership link in step: a component enters its owner's list when built
 * and leaves it when destroyed, whichever of the two is deleted first.
 */
#include "vcl/component.h"

#include <vector>

TComponent::TComponent(TComponent* Owner)
    : owner_(Owner)
{
    if (owner_)
        owner_->components_.push_back(this);
}

TComponent::~TComponent()
{
    while (!components_.empty()) {
        TComponent* newest = components_.back();
        components_.pop_back();
        // Already taken off the list, the child must not search it again from its own destructor.
        newest->owner_ = nullptr;
        delete newest;
    }
    if (owner_)
        std::erase(owner_->components_, this);
}

TComponent* TComponent::FindComponent(const AnsiString& name) const
{
    for (TComponent* c : components_)
        if (c->Name == name)
            return c;
    return nullptr;
}
