#pragma once
// The main window: owns the program's TData, opens every dialog from its menu and shows the
// connected module, its address and its speed in the status bar.
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>

struct TData;
class QAction;
class QCloseEvent;
class QMenu;
class QMenuBar;
class QStatusBar;

class TForm1 : public QMainWindow {
    Q_OBJECT

  public:
    // The settings file lies in `settingsDirectory` (the program's directory when empty).
    explicit TForm1(std::string settingsDirectory = {}, QWidget* parent = nullptr);
    ~TForm1() override;

    // How FormCreate allocates the TData; nullptr means the allocation failed. Tests replace
    // it to make the allocation fail; an empty function restores the usual allocation.
    using DataAllocatorFn = std::function<TData*()>;
    static void SetDataAllocator(DataAllocatorFn allocator);

    TData* Data = nullptr;  // owned; absent when its allocation failed

    QMenuBar* MainMenu1 = nullptr;
    QAction* Pipojen1 = nullptr;
    QMenu* Nastaven1 = nullptr;
    QAction* AdresaRychlost1 = nullptr;
    QAction* NastavAIN1 = nullptr;
    QAction* NastavDIO1 = nullptr;
    QAction* Kalibracevstup1 = nullptr;
    QMenu* Okamithodnoty1 = nullptr;
    QAction* OkamAIN2 = nullptr;
    QAction* OkamDIN2 = nullptr;
    QAction* OkamDOUT1 = nullptr;
    QAction* Statusregistr1 = nullptr;
    QAction* Konec2 = nullptr;
    QStatusBar* StatusBar1 = nullptr;

    void FormCreate();
    // Writes the settings, closes a usable link and disposes of Data; runs once only.
    void FormClose();

    void Pipojen1Click();
    void AdresaRychlost1Click();
    void NastavAIN1Click();
    void NastavDIO1Click();
    void Kalibracevstup1Click();
    void OkamAIN2Click();
    void OkamDIN2Click();
    void OkamDOUT1Click();
    void Statusregistr1Click();
    void Konec2Click();

    // Opens a fresh dialog of class T modally on Data and destroys it afterwards, also when
    // an exception escapes from its modal run. Does nothing without Data.
    template <class T>
    void OpenDialog() {
        if (Data == nullptr) return;
        std::unique_ptr<T> dialog(new T(this));
        dialog->Data = Data;
        dialog->exec();
    }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void BuildMenu();
    void ShowPanel(int panel, const QString& text);
    void ShowLinkPanels();

    std::string settingsDirectory_;
    bool closed_ = false;
};
