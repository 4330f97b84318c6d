// The object model: objects, components that own the components created
// with them, and the event handler type.
#pragma once

#include "vcl/ansi_string.h"

#include <functional>
#include <vector>

class TObject {
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// The class library's event handler type: a bound member function of a form.
using TNotifyEvent = std::function<void(TObject* Sender)>;

// A component owns the components created with it as their Owner and deletes
// them, newest first, when it is deleted.
class TComponent : public TObject {
public:
    explicit TComponent(TComponent* Owner);
    ~TComponent() override;

    TComponent* Owner() const { return owner_; }
    AnsiString Name;

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const { return components_[index]; }
    TComponent* FindComponent(const AnsiString& name) const;

private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
};
