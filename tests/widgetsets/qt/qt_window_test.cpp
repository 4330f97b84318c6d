// The window on the Qt widgetset (offscreen): its start-up state, its boxes
// and what the commands show in it.
#include "app/program.h"
#include "form/Unit1.h"
#include "pi/lengths.h"
#include "widgetsets/qt/qt_widgetset.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace Qt::StringLiterals;

// What a box looked like while it was open. The values are copied because the box has closed by
// the time a test can look at it.
struct SeenBox {
    QString text;
    QString caption;
    QMessageBox::Icon icon;
    bool modal;
    bool activeModal;
    QStringList display; // Memo1's lines while the box was open
};

// The paragraphs of an edit field, one per text block, however many screen rows each wraps to.
QStringList LinesOf(const QPlainTextEdit* edit)
{
    QStringList lines;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    // An empty document still has one empty block, so a single empty line is reported as no lines.
    // A text of just one blank line gives the same result.
    if (lines == QStringList { QString() })
        lines.clear();
    return lines;
}

// Application and Form1 on the Qt widgetset, shown, in a fresh working
// directory. Boxes are recorded and closed with OK.
class QtWindowTest : public testing::Test {
protected:
    QtWindowTest()
    {
        // The directory is changed before the form is created, so relative paths used from then
        // on, such as kiroku.dat and pi.dat, land in a directory of this test's own. The random
        // number in its name keeps parallel test processes apart.
        previousDirectory = fs::current_path();
        directory = fs::temp_directory_path()
            / ("nobelune-qt-" + std::to_string(std::random_device {}()));
        fs::create_directories(directory);
        fs::current_path(directory);

        // Static because Qt needs argc and argv to stay valid for as long as its application
        // object lives, which is longer than this constructor runs.
        static int argc = 1;
        static char name[] = "qt_widgetset_tests";
        static char* argv[] = { name, nullptr };
        auto widgetset = std::make_unique<QtWidgetset>(argc, argv);
        // Taken before the move below, which hands the widgetset to the application. The pointer
        // is valid until Application is deleted.
        qt = widgetset.get();
        Application = new TApplication(std::move(widgetset));
        SetProgramIdentity(*Application);
        Application->Initialize();
        // The program's own context: the commands write into the working
        // directory made above.
        Application->CreateForm(&Form1, CommandContext {});
        // Set after the form exists, so boxes are recorded from here on. The hook runs while the
        // box is open, which lets it read the active modal widget and the display's lines at that
        // moment.
        qt->SetBoxShownHook([this](QMessageBox& box) {
            boxes.push_back({ box.text(), box.windowTitle(), box.icon(), box.isModal(),
                QApplication::activeModalWidget() == &box, LinesOf(Display()) });
        });
        window = QtWidgetset::WidgetOf(*Form1);
        window->show();
        window->activateWindow();
        // Keyboard focus belongs to the active window, so the focus and key tests would find no
        // focus widget if they started before the window was activated.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
    }

    ~QtWindowTest() override
    {
        // Deletes the form and its widgets as well, so both globals are cleared right after it.
        delete Application;
        Application = nullptr;
        Form1 = nullptr;
        // The process leaves the temporary directory before that is removed, so the next test does
        // not start from a deleted one.
        fs::current_path(previousDirectory);
        fs::remove_all(directory);
    }

    // The widget behind a control as class W, or null when the widget is of another class.
    template <class W> static W* WidgetOf(const TControl* control)
    {
        return qobject_cast<W*>(QtWidgetset::WidgetOf(*control));
    }
    static QPlainTextEdit* Display() { return WidgetOf<QPlainTextEdit>(Form1->Memo1); }

    // The control whose widget holds `widget` (a combo box's edit field
    // belongs to the combo box).
    static const TControl* ControlOf(const QWidget* widget)
    {
        // Climbs from the widget through its parents and returns the first control whose widget is
        // met. The window itself is not among the controls, so a widget outside all of them gives
        // null.
        for (; widget; widget = widget->parentWidget())
            for (const TControl* control : Form1->Controls)
                if (QtWidgetset::WidgetOf(*control) == widget)
                    return control;
        return nullptr;
    }

    // The click is delivered synchronously: the handler, with any box it opens, has finished when
    // this returns.
    static void Click(const TButton* button)
    {
        QTest::mouseClick(WidgetOf<QPushButton>(button), Qt::LeftButton);
    }

    fs::path previousDirectory;
    fs::path directory;
    QtWidgetset* qt = nullptr;
    QWidget* window = nullptr;
    std::vector<SeenBox> boxes;
};

// What one control's widget must look like. A null text skips the text check, and the text is
// compared only for push buttons and labels.
struct WidgetLayout {
    const char* name;
    const char* widgetClass;
    QRect geometry;
    const char16_t* text;
    const char* fontFamily;
    int pixelSize;
};

// The rows stand in the order of Form1->Controls, because the test walks both by the same index.
// Each geometry is left, top, width and height within the window's client area.
const WidgetLayout Layout[] = {
    { "Label1", "QLabel", { 456, 16, 58, 12 }, u"求める桁数", "IPAPGothic", 12 },
    { "Label2", "QLabel", { 480, 40, 33, 12 }, u"Label2", "IPAPGothic", 12 },
    { "Button1", "QPushButton", { 456, 88, 89, 41 }, u"計算", "IPAPGothic", 12 },
    { "Memo1", "QPlainTextEdit", { 40, 16, 385, 417 }, u"", "IPAMincho", 16 },
    { "ComboBox1", "QComboBox", { 456, 32, 89, 20 }, u"", "IPAMincho", 12 },
    { "Button2", "QPushButton", { 456, 160, 89, 41 }, u"記録", "IPAPGothic", 12 },
    { "Button3", "QPushButton", { 456, 232, 89, 41 }, u"終了", "IPAPGothic", 12 },
    { "Memo2", "QPlainTextEdit", { 456, 304, 89, 129 }, nullptr, "IPAMincho", 12 },
};

// A Wayland desktop matches the window to its menu entry and icon by the
// desktop file name the application gives: the entry that is installed.
TEST_F(QtWindowTest, NamesTheDesktopEntryThatIsInstalled)
{
    const fs::path entry = NOBELUNE_DESKTOP_ENTRY;
    ASSERT_TRUE(fs::exists(entry)) << entry;
    // Qt gives the desktop file name without its suffix, so ".desktop" is added before it is
    // compared with the name of the installed file.
    EXPECT_EQ(
        QGuiApplication::desktopFileName().toStdString() + ".desktop", entry.filename().string());
}

TEST_F(QtWindowTest, TheWindowHasItsCaptionPlaceAndClientArea)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Nobelune"));
    EXPECT_EQ(window->size(), QSize(571, 453));
    EXPECT_EQ(window->pos(), QPoint(223, 256));
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(QFontInfo(window->font()).family(), QStringLiteral("IPAPGothic"));
}

TEST_F(QtWindowTest, EveryControlStandsWhereItWasDesignedInAJapaneseFont)
{
    // Fatal on a difference, since the loop below indexes both lists with one counter.
    ASSERT_EQ(Form1->Controls.size(), std::size(Layout));
    for (size_t i = 0; i < std::size(Layout); ++i) {
        const WidgetLayout& expected = Layout[i];
        SCOPED_TRACE(expected.name);
        const TControl* control = Form1->Controls[i];
        ASSERT_EQ(control->Name, expected.name);
        QWidget* widget = QtWidgetset::WidgetOf(*control);
        ASSERT_NE(widget, nullptr);
        // The meta-object names the widget's own class, so a subclass declared with Q_OBJECT would
        // fail here even though a qobject_cast to the base would succeed.
        EXPECT_STREQ(widget->metaObject()->className(), expected.widgetClass);
        EXPECT_EQ(widget->parentWidget(), window);
        EXPECT_EQ(widget->geometry(), expected.geometry);
        EXPECT_TRUE(widget->isVisible());
        // QFontInfo tells which font is really used, not which was asked for, so a missing family
        // that Qt replaces with another one is noticed.
        QFontInfo font(widget->font());
        EXPECT_EQ(font.family(), QString::fromLatin1(expected.fontFamily));
        EXPECT_EQ(font.pixelSize(), expected.pixelSize);
        if (expected.text == nullptr)
            continue;
        QString text = QString::fromUtf16(expected.text);
        if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_EQ(button->text(), text);
        }
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            EXPECT_EQ(label->text(), text);
        }
    }
}

TEST_F(QtWindowTest, StartsWithAnEmptyDisplayAndNoSelection)
{
    EXPECT_EQ(Display()->toPlainText(), QString());
    EXPECT_EQ(Form1->Memo1->Lines->Count(), 0);
    auto* combo = WidgetOf<QComboBox>(Form1->ComboBox1);
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_EQ(combo->currentText(), QString());
    EXPECT_EQ(Form1->ComboBox1->ItemIndex, -1);
    // The first control in the tab order has the focus.
    EXPECT_EQ(ControlOf(QApplication::focusWidget()), Form1->Button1);
}

TEST_F(QtWindowTest, TheSelectorIsAnEditableDropDownOfTenItems)
{
    auto* combo = WidgetOf<QComboBox>(Form1->ComboBox1);
    ASSERT_EQ(combo->count(), LengthCount);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("   10000"));
    EXPECT_EQ(combo->itemText(9), QStringLiteral("  100000"));
    EXPECT_TRUE(combo->isEditable());
    // Eight of the ten items fit the open list; the others are reached by scrolling.
    EXPECT_EQ(combo->maxVisibleItems(), 8);
    EXPECT_EQ(QFontInfo(combo->view()->font()).family(), QStringLiteral("IPAMincho"));

    // The arrow keys pick the first item, then run on to the last.
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(Form1->ComboBox1->ItemIndex, 0);
    // Starting from item 0, LengthCount - 1 presses reach the last item. The one press more shows
    // that the selection stops there and does not wrap to the first.
    for (int i = 0; i < LengthCount; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
    EXPECT_EQ(Form1->ComboBox1->ItemIndex, LengthCount - 1);
    EXPECT_EQ(combo->currentText(), QStringLiteral("  100000"));

    // Typing leaves no item selected, even when the text is an item's, and
    // the typed text never becomes an item.
    combo->lineEdit()->end(false);
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("1"));
    EXPECT_EQ(Form1->ComboBox1->ItemIndex, -1);
    // With everything selected, the next keys replace the text instead of adding to it.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("   30000"));
    EXPECT_EQ(Form1->ComboBox1->ItemIndex, -1);
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), QStringLiteral("12345"));
    // By default Return in an editable QComboBox adds the typed text to the list, so both the
    // widget's and the program's item counts are checked after it.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Form1->ComboBox1->ItemIndex, -1);
    EXPECT_EQ(combo->count(), LengthCount);
    EXPECT_EQ(Form1->ComboBox1->Items->Count(), LengthCount);

    // The program's selection shows in the window.
    Form1->ComboBox1->ItemIndex = 4;
    EXPECT_EQ(combo->currentIndex(), 4);
    EXPECT_EQ(combo->currentText(), QStringLiteral("   50000"));
}

TEST_F(QtWindowTest, TabRunsThroughTheControlsInTheirOrder)
{
    // The last entry repeats the first, so the sixth tab must wrap round to Button1. The labels
    // are absent because tabbing passes them by.
    const TControl* expected[] = { Form1->Button1, Form1->Memo1, Form1->ComboBox1, Form1->Button2,
        Form1->Button3, Form1->Memo2, Form1->Button1 };
    ASSERT_EQ(ControlOf(QApplication::focusWidget()), expected[0]);
    for (size_t i = 1; i < std::size(expected); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const TControl* focused = ControlOf(QApplication::focusWidget());
        // Must be fatal, as the message below reads the name of the focused control.
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused, expected[i]) << "tab " << i << " reached " << focused->Name.c_str();
    }
}

TEST_F(QtWindowTest, TheMemosHaveNoScrollBarsAndTheNoteShowsEachLineOnItsOwn)
{
    for (const TMemo* memo : { Form1->Memo1, Form1->Memo2 }) {
        auto* edit = WidgetOf<QPlainTextEdit>(memo);
        EXPECT_EQ(edit->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(edit->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(edit->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        EXPECT_FALSE(edit->isReadOnly());
    }
    auto* note = WidgetOf<QPlainTextEdit>(Form1->Memo2);
    QStringList expected = { u"ガウスの公式"_qs, u"π="_qs, u"  48*T(1/18)"_qs, u" +32*T(1/57)"_qs,
        u" -20*T(1/239)"_qs, u"(Tはtan-1)"_qs, u"を利用して"_qs, u"計算します "_qs };
    // Compared as paragraphs, so this alone would not notice a line that wraps; the loop below
    // checks the screen rows.
    EXPECT_EQ(LinesOf(note), expected);
    // Each of the eight lines fits the note's width: one line on the screen.
    for (QTextBlock block = note->document()->begin(); block.isValid(); block = block.next())
        EXPECT_EQ(block.layout()->lineCount(), 1) << block.text().toStdString();

    // A long line in the display wraps instead of scrolling.
    Form1->Memo1->Lines->Add(AnsiString(std::string(200, '3')));
    QTextBlock wrapped = Display()->document()->begin();
    EXPECT_GT(wrapped.layout()->lineCount(), 1);
}

TEST_F(QtWindowTest, TheSecondLabelIsHiddenUnderTheSelector)
{
    QWidget* label = QtWidgetset::WidgetOf(*Form1->Label2);
    QWidget* combo = QtWidgetset::WidgetOf(*Form1->ComboBox1);
    // The label spans 480 to 513 across and 40 to 52 down, the selector 456 to 545 and 32 to 52,
    // so their bottom edges coincide exactly.
    EXPECT_TRUE(combo->geometry().contains(label->geometry()));
    // childAt returns the topmost widget at the point, which may be the edit field inside the
    // combo box; ControlOf leads from there to the control.
    QWidget* top = window->childAt(label->geometry().center());
    EXPECT_EQ(ControlOf(top), Form1->ComboBox1);
}

TEST_F(QtWindowTest, CalculateWithoutASelectionShowsTheWarningBox)
{
    Click(Form1->Button1);
    // The box was opened and closed within the click, so it is already recorded here.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"桁数を設定してください。"_qs);
    EXPECT_EQ(boxes[0].caption, u"円周率"_qs);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(boxes[0].modal);
    EXPECT_TRUE(boxes[0].activeModal);
    EXPECT_EQ(Display()->toPlainText(), QString());
    // kiroku.dat is there although nothing was calculated, while the display stays empty.
    EXPECT_TRUE(fs::exists("kiroku.dat"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the box is gone";
}

TEST_F(QtWindowTest, ATenThousandDigitRunShowsFiveLines)
{
    auto* combo = WidgetOf<QComboBox>(Form1->ComboBox1);
    combo->setFocus();
    // From no selection, one press picks item 0, the 10000 digits.
    QTest::keyClick(combo, Qt::Key_Down);
    ASSERT_EQ(Form1->ComboBox1->ItemIndex, 0);
    Click(Form1->Button1);

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"計算が終了しました。"_qs);
    EXPECT_EQ(boxes[0].caption, u"円周率"_qs);
    // The completion box has no icon, unlike the warning shown when no length is selected.
    EXPECT_EQ(boxes[0].icon, QMessageBox::NoIcon);
    EXPECT_TRUE(boxes[0].modal);
    // By the completion box the window shows the run's five lines.
    const QStringList& lines = boxes[0].display;
    ASSERT_EQ(lines.size(), 5) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines[0].startsWith(u"計算開始日時："_qs));
    EXPECT_TRUE(lines[0].endsWith(u' '));
    // The elapsed time at the start of these three lines differs from run to run, so only their
    // ends are compared.
    EXPECT_TRUE(lines[1].endsWith(u"     １８の除算を終了。"_qs));
    EXPECT_TRUE(lines[2].endsWith(u"     ５７の除算を終了。"_qs));
    EXPECT_TRUE(lines[3].endsWith(u"   ２３９の除算を終了。"_qs));
    EXPECT_EQ(lines[4], u"計算結果をpi.datに出力しました。"_qs);
    // The lines seen while the box was open are still the whole display afterwards: closing the
    // box neither adds nor clears any.
    EXPECT_EQ(LinesOf(Display()), lines);
    EXPECT_TRUE(fs::exists("pi.dat"));
    EXPECT_FALSE(fs::exists("pai.dat"));
}

TEST_F(QtWindowTest, RecordsShowsTenLines)
{
    Click(Form1->Button2);
    // The records appear in the display and not in a box.
    EXPECT_TRUE(boxes.empty());
    QStringList lines = LinesOf(Display());
    // One line per selectable length. The directory is fresh, so the first and the last are both
    // reported as not yet calculated.
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], u"    1万桁  -- まだ未計算です。"_qs);
    EXPECT_EQ(lines[9], u"   10万桁  -- まだ未計算です。"_qs);
}

TEST_F(QtWindowTest, AnExceptionInAHandlerShowsAnErrorBox)
{
    // The text is given as Shift-JIS bytes in escapes, eight bytes for four characters, so it does
    // not depend on how this source's literals are encoded. The box must show it converted to
    // Unicode.
    Application->HandleEvent(
        [] { throw Exception("\x83\x74\x83\x40\x83\x43\x83\x8B"); }); // ファイル
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"ファイル"_qs);
    EXPECT_EQ(boxes[0].caption, u"円周率"_qs);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(boxes[0].modal);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    // Returning false lets the event go on to the widget, so counting does not stop the painting.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST_F(QtWindowTest, AnAddedLineIsPaintedAtOnceWithoutTheEventLoop)
{
    QTest::qWait(50); // let the first paint of the window pass
    PaintCounter counter;
    // A QPlainTextEdit draws its text on its viewport, so the paint events arrive there and not at
    // the edit itself.
    Display()->viewport()->installEventFilter(&counter);
    Form1->Memo1->Lines->Add("1");
    // No event loop runs between adding the line and this check. A merely scheduled repaint would
    // still be waiting and the count would be 0, so the line must be painted before Add returns.
    EXPECT_EQ(counter.paints, 1);
    Form1->Memo1->Lines->Add("2");
    EXPECT_EQ(counter.paints, 2);
    Display()->viewport()->removeEventFilter(&counter);
}

TEST_F(QtWindowTest, WhatTheUserTypesIntoTheDisplayIsInItsLines)
{
    Display()->setFocus();
    QTest::keyClicks(Display(), QStringLiteral("ab"));
    QTest::keyClick(Display(), Qt::Key_Return);
    QTest::keyClicks(Display(), QStringLiteral("cd"));
    // The program reads back what was typed: Return splits the text into "ab" and "cd", which
    // makes two lines.
    ASSERT_EQ(Form1->Memo1->Lines->Count(), 2);
    EXPECT_EQ(Form1->Memo1->Lines->Strings(1), "cd");
    // The next command that clears the display removes it.
    Form1->Memo1->Clear();
    EXPECT_EQ(Display()->toPlainText(), QString());
    Form1->Memo1->Lines->Add("x");
    // Exactly "x", with no empty line left before it by Clear.
    EXPECT_EQ(Display()->toPlainText(), QStringLiteral("x"));
}

} // namespace
