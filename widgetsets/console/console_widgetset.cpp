#include "widgetsets/console/console_widgetset.h"

#include "vcl/peer_registry.h"
#include "vcl/text_encoding.h"

#include <ostream>

namespace {

// A memo on the console: each line added after the form was created is
// written out at once.
class ConsoleMemoPeer : public ControlPeer, public TStringsObserver {
public:
    ConsoleMemoPeer(ConsoleWidgetset& widgetset, TMemo& memo)
        : widgetset_(widgetset)
        , memo_(memo)
    {
        memo_.Lines->SetObserver(this);
    }
    ~ConsoleMemoPeer() override { memo_.Lines->SetObserver(nullptr); }

    void StringAdded(const TStrings& strings, int index) override
    {
        widgetset_.WriteLine(strings[index]);
    }
    void StringsCleared(const TStrings&) override { }

private:
    ConsoleWidgetset& widgetset_;
    TMemo& memo_;
};

std::unique_ptr<ControlPeer> CreateMemo(TMemo& memo, ConsoleWidgetset& widgetset)
{
    return std::make_unique<ConsoleMemoPeer>(widgetset, memo);
}

// Only memos show anything on a terminal; the other controls have no peer.
const PeerRegistry<ConsoleWidgetset&>& Peers()
{
    static const PeerRegistry<ConsoleWidgetset&> peers
        = PeerRegistry<ConsoleWidgetset&>().Add<TMemo>(CreateMemo);
    return peers;
}

} // namespace

ConsoleWidgetset::ConsoleWidgetset(std::ostream& out, std::ostream& err)
    : out_(out)
    , err_(err)
{
}

void ConsoleWidgetset::CreatePeers(TForm& form)
{
    for (TControl* control : form.Controls)
        Peers().MakePeer(*control, *this);
}

void ConsoleWidgetset::Run(TForm&)
{
}

void ConsoleWidgetset::WriteLine(const AnsiString& text)
{
    out_ << ShiftJisToUtf8(text.Bytes()) << '\n' << std::flush;
}

int ConsoleWidgetset::MessageBox(const AnsiString& text, const AnsiString& caption, int flags)
{
    boxes_.push_back({ text, caption, flags });
    int icon = flags & MB_ICONMASK;
    bool alarming = icon == MB_ICONWARNING || icon == MB_ICONERROR;
    // Flush the output first so the two streams stay in order on one terminal.
    out_ << std::flush;
    std::ostream& stream = alarming ? err_ : out_;
    stream << ShiftJisToUtf8(text.Bytes()) << '\n' << std::flush;
    return IDOK;
}
