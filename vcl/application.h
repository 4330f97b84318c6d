// The application object: the program's forms, its message boxes and its
// default handling of exceptions, all shown through one widgetset.
#pragma once

#include "vcl/exception.h"
#include "vcl/form.h"

#include <functional>
#include <memory>
#include <utility>

// Message box flags and results, with their Windows values.

inline constexpr int MB_OK = 0x00000000;
inline constexpr int MB_ICONERROR = 0x00000010;
inline constexpr int MB_ICONQUESTION = 0x00000020;
inline constexpr int MB_ICONWARNING = 0x00000030;
inline constexpr int MB_ICONINFORMATION = 0x00000040;
inline constexpr int MB_ICONMASK = 0x000000F0;
inline constexpr int IDOK = 1;

class Widgetset;

class TApplication : public TComponent {
public:
    // The application shows its forms and boxes through `widgetset`.
    explicit TApplication(std::unique_ptr<Widgetset> widgetset);
    ~TApplication() override;

    // Who the program is, set by the program before Initialize: its title,
    // the caption of the boxes ShowException shows; its name, by which the
    // desktop knows it (its desktop entry's name); the font of its boxes.
    AnsiString Title;
    AnsiString ProgramName;
    TFont MessageFont;

    void Initialize();

    // Creates a form of class T with the application as its Owner (and
    // `arguments` after it, which the form's constructor takes as well),
    // stores it in *reference, makes the first one the main form and runs its
    // OnCreate.
    template <class T, class... Arguments> void CreateForm(T** reference, Arguments&&... arguments)
    {
        T* form = new T(this, std::forward<Arguments>(arguments)...);
        *reference = form;
        if (!MainForm)
            MainForm = form;
        FormCreated(*form);
        form->AfterConstruction();
    }

    // Shows the main form and handles the user's input until it is closed.
    void Run();

    // A modal box with `text`, `caption` and Windows MessageBox `flags` (one
    // button, OK; the icon from MB_ICON*). Returns IDOK once it is closed.
    int MessageBox(const char* text, const char* caption, int flags);

    // The application's default handling of an exception: a box with the
    // exception's text, the Title and an error icon.
    void ShowException(const Exception& E);

    // Runs `action` as the handler of a user event: an Exception (or memory
    // running out) that it raises is shown with ShowException, and the
    // program goes on.
    void HandleEvent(const std::function<void()>& action);

    TForm* MainForm = nullptr;

private:
    void FormCreated(TForm& form);
    std::unique_ptr<Widgetset> widgetset_;
};

extern TApplication* Application;
