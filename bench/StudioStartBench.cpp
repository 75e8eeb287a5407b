// rq270-studio's start-up: prints, from one run, the CPU time from the program's start to its
// first painted window, rq270-studio's start (linked to rq270-sim over UDP) against a minimal
// Qt main window with a menu and a status bar, side by side: each a fresh process of this
// program, the two taking turns, each the median of 9 starts; goal 1.3x. Both sides are this
// one executable, so the libraries loaded at the start are the same for both; what differs is
// what each does once its QApplication is made. Offscreen unless QT_QPA_PLATFORM says
// otherwise.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "studio/StudioStart.h"
#include "tests/support/SimLink.h"
#include "tests/support/SimProcess.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kStarts = 9;
constexpr double kGoal = 1.3;

double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Prints the process's CPU time once the frame of the first paint of a widget of `window` is
// done, and ends the process at once.
class FirstPaint : public QObject {
  public:
    explicit FirstPaint(QWidget& window) : window_(window) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_ && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &window_) {
            seen_ = true;
            // Ahead of what the program itself left until after its first frame.
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::HighEventPriority);
        }
        return false;
    }
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        std::printf("cpu_ms %.3f\n", CpuMs());
        std::fflush(stdout);
        std::_Exit(0);
    }

  private:
    QWidget& window_;
    bool seen_ = false;
};

int Child(int argc, char** argv, const std::string& side, uint16_t port) {
    QApplication application(argc, argv);
    if (side == "minimal") {
        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("&Soubor"))->addAction(QStringLiteral("&Konec"));
        window.statusBar()->showMessage(QStringLiteral("připraveno"));
        window.resize(1000, 700);
        FirstPaint paint(window);
        application.installEventFilter(&paint);
        window.show();
        return application.exec();
    }
    const TData settings = SimLinkSettings(port, 1, 115200, 300);
    std::unique_ptr<FirstPaint> paint;
    // The filter is in place before the window is shown: StartStudio shows it.
    struct Early : QObject {
        std::unique_ptr<FirstPaint>* paint;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (*paint == nullptr && watched->isWidgetType() && event->type() == QEvent::Show &&
                static_cast<QWidget*>(watched)->isWindow()) {
                *paint = std::make_unique<FirstPaint>(*static_cast<QWidget*>(watched));
                QCoreApplication::instance()->installEventFilter(paint->get());
            }
            return false;
        }
    } early;
    early.paint = &paint;
    application.installEventFilter(&early);
    const studio::StudioStart studio = studio::StartStudio(&settings);
    return application.exec();
}

// One start of `side` in a fresh process; its CPU milliseconds, or a negative number.
double Start(const char* self, const char* side, uint16_t port) {
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const std::string portText = std::to_string(port);
        execl(self, self, "--child", side, portText.c_str(), static_cast<char*>(nullptr));
        std::_Exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t got = 0;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, got);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    double ms = -1;
    if (std::sscanf(text.c_str(), "cpu_ms %lf", &ms) != 1) return -1;
    return ms;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--child")
        return Child(argc, argv, argv[2], static_cast<uint16_t>(std::atoi(argv[3])));
    setenv("QT_QPA_PLATFORM", getenv("QT_QPA_PLATFORM") ? getenv("QT_QPA_PLATFORM") : "offscreen",
           1);
    // The window's layout file and the write locks in a folder of the benchmark's own.
    TempDir dir;
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", dir.File("run").c_str(), 1);
    setenv("XDG_STATE_HOME", dir.File("state").c_str(), 1);
    SimProcess sim;
    if (!sim.Start({"--baud-code", "8"})) {
        std::printf("rq270-sim does not start: %s\n", sim.Error().c_str());
        return 1;
    }
    // The program's own path, for the fresh processes.
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return 1;
    self[length] = '\0';
    std::vector<double> minimal;
    std::vector<double> studio;
    for (int i = 0; i < kStarts; ++i) {
        const double m = Start(self, "minimal", sim.Port());
        const double s = Start(self, "studio", sim.Port());
        if (m < 0 || s < 0) {
            std::printf("a start did not paint its window\n");
            return 1;
        }
        minimal.push_back(m);
        studio.push_back(s);
    }
    const double m = Median(minimal);
    const double s = Median(studio);
    const double ratio = s / m;
    const bool met = ratio <= kGoal;
    std::printf("rq270-studio start-up to the first painted window, CPU, median of %d starts\n",
                kStarts);
    std::printf("  %-44s %9.1f ms  minimal %9.1f ms  ratio %5.2f  (goal <= %.2f) %s\n",
                "rq270-studio against a minimal main window", s, m, ratio, kGoal,
                met ? "met" : "NOT met");
    return met ? 0 : 1;
}
