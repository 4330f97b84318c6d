// A widgetset's registry of peer makers: each control gets the peer of its
// own class, and a class the widgetset does not show gets none.
#include "vcl/control_classes.h"
#include "vcl/peer_registry.h"
#include "vcl/vcl.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Remembers which maker made it.
class NamedPeer : public ControlPeer {
public:
    // Both makers below build this type, so the tests can cast a ControlPeer back to it and read
    // Maker.
    explicit NamedPeer(std::string maker)
        : Maker(std::move(maker))
    {
    }
    std::string Maker;
};

std::unique_ptr<ControlPeer> MakeButtonPeer(TButton&, std::vector<std::string>& log)
{
    log.push_back("button");
    return std::make_unique<NamedPeer>("button");
}

std::unique_ptr<ControlPeer> MakeMemoPeer(TMemo&, std::vector<std::string>& log)
{
    log.push_back("memo");
    return std::make_unique<NamedPeer>("memo");
}

TEST(PeerRegistryTest, EachControlGetsThePeerOfItsOwnClassOnly)
{
    // The template argument is a reference type, so the vector given to MakePeer reaches the
    // makers uncopied and both write to one log.
    const PeerRegistry<std::vector<std::string>&> registry
        = PeerRegistry<std::vector<std::string>&>()
              .Add<TButton>(MakeButtonPeer)
              .Add<TMemo>(MakeMemoPeer);
    // Declared before the controls so that it is destroyed after them, since each names it as
    // owner.
    TForm form(nullptr);
    TButton button(&form);
    TMemo memo(&form);
    TLabel label(&form);
    std::vector<std::string> log;

    EXPECT_TRUE(registry.MakePeer(memo, log));
    EXPECT_TRUE(registry.MakePeer(button, log));
    EXPECT_FALSE(registry.MakePeer(label, log));
    // The entries follow the order of the MakePeer calls, not of the Add calls, and the refused
    // label left none.
    EXPECT_EQ(log, (std::vector<std::string> { "memo", "button" }));
    ASSERT_NE(button.Peer(), nullptr);
    EXPECT_EQ(static_cast<NamedPeer*>(button.Peer())->Maker, "button");
    EXPECT_EQ(static_cast<NamedPeer*>(memo.Peer())->Maker, "memo");
    EXPECT_EQ(label.Peer(), nullptr);
}

TEST(ControlClassesTest, EveryClassIsFoundByItsNameAndByItsControls)
{
    for (const ControlClass& cls : ControlClasses()) {
        SCOPED_TRACE(std::string(cls.name));
        // Addresses are compared, so the lookup has to return the table's own element and not an
        // equal copy.
        EXPECT_EQ(FindControlClass(cls.name), &cls);
        TForm form(nullptr);
        // Nothing here deletes the control; the Owner() check below confirms that it belongs to
        // the form.
        TControl* control = cls.create(&form);
        EXPECT_EQ(ClassOf(*control), &cls);
        EXPECT_EQ(control->Owner(), &form);
    }
    EXPECT_EQ(FindControlClass("TEdit"), nullptr);
    EXPECT_EQ(FindControlClass("TForm"), nullptr) << "a form is created by its own class";
    TForm form(nullptr);
    // A plain form has no entry, so callers of ClassOf must be ready for null.
    EXPECT_EQ(ClassOf(form), nullptr);
}

} // namespace
