// Entry point of GMT Mapstead. The window itself lives in mapstead.hpp.
#include <QApplication>
#include <QLabel>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("GMT Mapstead");
    QLabel placeholder("GMT Mapstead");
    placeholder.show();
    return QApplication::exec();
}
