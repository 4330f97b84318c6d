#include "widgetsets/qt/qt_widgetset.h"

#include "vcl/layout.h"
#include "vcl/peer_registry.h"
#include "vcl/text_encoding.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace {

QString ToQString(const AnsiString& text)
{
    return QString::fromStdString(ShiftJisToUtf8(text.Bytes()));
}

AnsiString FromQString(const QString& text)
{
    return AnsiString(Utf8ToShiftJis(text.toStdString()));
}

// The class library's fonts that Linux does not have, and the installed
// Japanese faces of the same kind that stand in for them.
constexpr std::pair<const char*, const char*> FontStandIns[] = {
    { "ＭＳ Ｐゴシック", "IPAPGothic" }, // proportional gothic
    { "ＭＳ ゴシック", "IPAGothic" }, // fixed-pitch gothic
    { "ＭＳ 明朝", "IPAMincho" }, // fixed-pitch mincho
    { "ＭＳ Ｐ明朝", "IPAPMincho" }, // proportional mincho
    { "ＭＳ ＵＩ Ｇｏｔｈｉｃ", "IPAPGothic" },
};

QFont ToQFont(const TFont& font)
{
    QFont qfont(ToQString(font.Name));
    // Negative heights are character heights in pixels, positive ones cell
    // heights; a character is drawn the same size either way here.
    qfont.setPixelSize(std::max(1, std::abs(font.Height)));
    QString family = qfont.family();
    bool mincho
        = family.contains(QStringLiteral("明朝")) || family.contains(QStringLiteral("Mincho"));
    qfont.setStyleHint(mincho ? QFont::Serif : QFont::SansSerif);
    return qfont;
}

QPalette::ColorRole BackgroundRole(TColor color)
{
    switch (color) {
    case TColor::clWindow:
        return QPalette::Base;
    case TColor::clWindowText:
        return QPalette::WindowText;
    case TColor::clBtnFace:
        break;
    }
    return QPalette::Window;
}

// --- Widgets ----------------------------------------------------------------

// A button that Enter and Return press as well as Space, as on the desktop
// the form was designed for.
class FormButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && event->modifiers() == Qt::NoModifier) {
            animateClick();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

// List rows of the combo box's drop-down at the control's ItemHeight.
class ItemHeightDelegate : public QStyledItemDelegate {
public:
    ItemHeightDelegate(int height, QObject* parent)
        : QStyledItemDelegate(parent)
        , height_(height)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(height_);
        return size;
    }

private:
    int height_;
};

// --- Peers ------------------------------------------------------------------

// Every peer on this widgetset: it holds the control's widget and deletes it
// with itself.
class QtPeer : public ControlPeer {
public:
    explicit QtPeer(QWidget* widget)
        : widget_(widget)
    {
    }
    ~QtPeer() override { delete widget_.data(); }
    QWidget* Widget() const { return widget_.data(); }

private:
    QPointer<QWidget> widget_;
};

// A memo: lines the program adds are appended and painted at once, even
// while the program is busy; what the user types goes back into Lines.
class MemoPeer : public QtPeer, public TStringsObserver {
public:
    MemoPeer(TMemo& memo, QPlainTextEdit* edit)
        : QtPeer(edit)
        , memo_(memo)
        , edit_(edit)
    {
        for (int i = 0; i < memo.Lines->Count(); ++i)
            edit_->appendPlainText(ToQString(memo.Lines->Strings(i)));
        memo.Lines->SetObserver(this);
        QObject::connect(edit_, &QPlainTextEdit::textChanged, edit_, [this] { TypedByUser(); });
    }
    ~MemoPeer() override { memo_.Lines->SetObserver(nullptr); }

    void StringAdded(const TStrings& strings, int index) override
    {
        {
            const QSignalBlocker programChange(edit_);
            edit_->appendPlainText(ToQString(strings[index]));
        }
        // Painted now: the program does not return to the event loop while it
        // computes, and the user should see each line as it comes.
        edit_->viewport()->repaint();
    }

    void StringsCleared(const TStrings&) override
    {
        {
            const QSignalBlocker programChange(edit_);
            edit_->clear();
        }
        edit_->viewport()->repaint();
    }

private:
    void TypedByUser()
    {
        std::vector<AnsiString> lines;
        for (QTextBlock block = edit_->document()->begin(); block.isValid(); block = block.next())
            lines.push_back(FromQString(block.text()));
        if (lines.size() == 1 && lines[0].IsEmpty())
            lines.clear();
        memo_.Lines->ReplaceFromWidgetset(std::move(lines));
    }

    TMemo& memo_;
    QPlainTextEdit* edit_;
};

// A combo box: the user's choice of an item sets ItemIndex; typing into the
// edit field leaves no item selected, and typed text never becomes an item.
class ComboBoxPeer : public QtPeer, public TStringsObserver {
public:
    ComboBoxPeer(TComboBox& box, QComboBox* combo)
        : QtPeer(combo)
        , box_(box)
        , combo_(combo)
    {
        for (int i = 0; i < box.Items->Count(); ++i)
            combo_->addItem(ToQString(box.Items->Strings(i)));
        combo_->setCurrentIndex(box.GetItemIndex());
        if (box.GetItemIndex() < 0 && combo_->isEditable())
            combo_->setEditText(ToQString(box.Text));
        box.Items->SetObserver(this);
        // A choice from the list, and also choosing again the item the edit
        // field showed before the user typed over it (the index is unchanged
        // then, so only `activated` tells).
        QObject::connect(combo_, &QComboBox::currentIndexChanged, combo_,
            [this](int index) { ChosenByUser(index); });
        QObject::connect(
            combo_, &QComboBox::activated, combo_, [this](int index) { ChosenByUser(index); });
        if (QLineEdit* edit = combo_->lineEdit())
            QObject::connect(
                edit, &QLineEdit::textEdited, combo_, [this](const QString&) { ChosenByUser(-1); });
    }
    ~ComboBoxPeer() override { box_.Items->SetObserver(nullptr); }

    void ItemIndexChanged(int index) override
    {
        const QSignalBlocker programChange(combo_);
        combo_->setCurrentIndex(index);
    }

    void StringAdded(const TStrings& strings, int index) override
    {
        const QSignalBlocker programChange(combo_);
        combo_->addItem(ToQString(strings[index]));
        if (box_.GetItemIndex() < 0)
            combo_->setCurrentIndex(-1);
    }

    void StringsCleared(const TStrings&) override
    {
        {
            const QSignalBlocker programChange(combo_);
            combo_->clear();
        }
        box_.SelectionChanged(-1);
    }

private:
    void ChosenByUser(int index) { box_.SelectionChanged(index); }

    TComboBox& box_;
    QComboBox* combo_;
};

std::unique_ptr<ControlPeer> CreateButton(TButton& button, QWidget* parent)
{
    auto* widget = new FormButton(ToQString(button.Caption), parent);
    widget->setFocusPolicy(Qt::StrongFocus);
    QObject::connect(widget, &QPushButton::clicked, widget,
        [&button] { Application->HandleEvent([&button] { button.Click(); }); });
    return std::make_unique<QtPeer>(widget);
}

std::unique_ptr<ControlPeer> CreateLabel(TLabel& label, QWidget* parent)
{
    auto* widget = new QLabel(ToQString(label.Caption), parent);
    widget->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    widget->setFocusPolicy(Qt::NoFocus);
    // A label is drawn on the form itself, under every windowed control:
    // those created before it are lowered past, those after it are raised
    // above it as they are created.
    widget->lower();
    return std::make_unique<QtPeer>(widget);
}

std::unique_ptr<ControlPeer> CreateMemo(TMemo& memo, QWidget* parent)
{
    auto* edit = new QPlainTextEdit(parent);
    edit->setTabChangesFocus(true);
    edit->setReadOnly(memo.ReadOnly);
    edit->setLineWrapMode(memo.WordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    bool vertical
        = memo.ScrollBars == TScrollStyle::ssVertical || memo.ScrollBars == TScrollStyle::ssBoth;
    bool horizontal
        = memo.ScrollBars == TScrollStyle::ssHorizontal || memo.ScrollBars == TScrollStyle::ssBoth;
    edit->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // A classic edit control: a sunken two-pixel border and text one pixel in.
    edit->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    edit->setLineWidth(2);
    edit->document()->setDocumentMargin(1);
    edit->setBackgroundRole(BackgroundRole(memo.Color));
    return std::make_unique<MemoPeer>(memo, edit);
}

std::unique_ptr<ControlPeer> CreateComboBox(TComboBox& box, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(box.Style == TComboBoxStyle::csDropDown);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setMaxVisibleItems(box.DropDownCount);
    combo->setFocusPolicy(Qt::StrongFocus);
    if (QLineEdit* edit = combo->lineEdit())
        edit->setCompleter(nullptr);
    combo->setItemDelegate(new ItemHeightDelegate(box.ItemHeight, combo));
    combo->view()->setFont(ToQFont(box.EffectiveFont()));
    return std::make_unique<ComboBoxPeer>(box, combo);
}

// The controls this widgetset shows, each with the widget it is shown as.
const PeerRegistry<QWidget*>& Peers()
{
    static const PeerRegistry<QWidget*> peers = PeerRegistry<QWidget*>()
                                                    .Add<TButton>(CreateButton)
                                                    .Add<TLabel>(CreateLabel)
                                                    .Add<TMemo>(CreateMemo)
                                                    .Add<TComboBox>(CreateComboBox);
    return peers;
}

void PlaceControl(const TControl& control, QWidget* widget)
{
    widget->setGeometry(control.Left, control.Top, control.Width, control.Height);
    widget->setFont(ToQFont(control.EffectiveFont()));
    widget->setVisible(control.Visible);
}

QMessageBox::Icon IconOf(int flags)
{
    switch (flags & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

// --- The widgetset ----------------------------------------------------------

struct QtWidgetset::Impl {
    std::unique_ptr<QApplication> ownApplication;
    QIcon icon;
    QPointer<QWidget> mainWindow;
    BoxShownHook boxShown;
};

QtWidgetset::QtWidgetset(int& argc, char** argv, const char* const* iconXpm)
    : impl_(std::make_unique<Impl>())
{
    if (!QApplication::instance())
        impl_->ownApplication = std::make_unique<QApplication>(argc, argv);
    if (iconXpm)
        impl_->icon = QIcon(QPixmap(iconXpm));
}

QtWidgetset::~QtWidgetset() = default;

bool QtWidgetset::DisplayAvailable()
{
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" }) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

void QtWidgetset::Initialize(const TApplication& application)
{
    for (const auto& [family, standIn] : FontStandIns)
        QFont::insertSubstitution(QString::fromUtf8(family), QString::fromUtf8(standIn));
    if (!application.ProgramName.IsEmpty()) {
        QApplication::setApplicationName(ToQString(application.ProgramName));
        QGuiApplication::setDesktopFileName(ToQString(application.ProgramName));
    }
    if (!impl_->icon.isNull())
        QApplication::setWindowIcon(impl_->icon);
    // Message boxes are set in the program's box font.
    QApplication::setFont(ToQFont(application.MessageFont));
}

void QtWidgetset::CreatePeers(TForm& form)
{
    auto* window = new QWidget();
    window->setWindowTitle(ToQString(form.Caption));
    window->setFont(ToQFont(form.Font));
    window->setBackgroundRole(BackgroundRole(form.Color));
    window->setAutoFillBackground(true);
    if (!impl_->icon.isNull())
        window->setWindowIcon(impl_->icon);
    // The client area is placed exactly, so every control stands where the
    // form was designed; the window manager adds its own frame around it.
    const TSize client = DesignedClientSize(form);
    window->resize(client.cx, client.cy);
    window->move(form.Left, form.Top);
    form.SetPeer(std::make_unique<QtPeer>(window));

    for (TControl* control : form.Controls) {
        if (!Peers().MakePeer(*control, window))
            continue;
        QWidget* widget = WidgetOf(*control);
        PlaceControl(*control, widget);
        if (control->TabOrder < 0)
            widget->setFocusPolicy(Qt::NoFocus);
    }

    std::vector<QWidget*> tabStops;
    for (const TControl* control : TabOrderOf(form))
        if (QWidget* widget = WidgetOf(*control))
            tabStops.push_back(widget);
    for (size_t i = 1; i < tabStops.size(); ++i)
        QWidget::setTabOrder(tabStops[i - 1], tabStops[i]);
    // The first control in the tab order has the focus when the window opens.
    if (!tabStops.empty())
        tabStops.front()->setFocus(Qt::OtherFocusReason);
}

void QtWidgetset::Run(TForm& mainForm)
{
    QWidget* window = WidgetOf(mainForm);
    if (!window)
        return;
    impl_->mainWindow = window;
    window->show();
    QApplication::exec();
}

int QtWidgetset::MessageBox(const AnsiString& text, const AnsiString& caption, int flags)
{
    QWidget* parent = QApplication::activeWindow();
    if (!parent)
        parent = impl_->mainWindow.data();
    QMessageBox box(IconOf(flags), ToQString(caption), ToQString(text), QMessageBox::Ok, parent);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(QMessageBox::Ok);
    // A plain OK button, without the icon some desktop themes add.
    box.button(QMessageBox::Ok)->setIcon(QIcon());
    box.setEscapeButton(QMessageBox::Ok);
    if (impl_->boxShown) {
        QTimer::singleShot(0, &box, [this, &box] {
            impl_->boxShown(box);
            if (box.isVisible())
                box.accept();
        });
    }
    box.exec();
    return IDOK;
}

void QtWidgetset::SetBoxShownHook(BoxShownHook hook)
{
    impl_->boxShown = std::move(hook);
}

QWidget* QtWidgetset::WidgetOf(const TControl& control)
{
    const auto* peer = dynamic_cast<const QtPeer*>(control.Peer());
    return peer ? peer->Widget() : nullptr;
}
