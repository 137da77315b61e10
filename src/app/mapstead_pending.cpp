// Operations of the main window whose feature files have not landed yet.
//
// The window's controls are already connected to these names. Each body here
// does nothing (or returns an empty value) and says so; none of them performs
// its feature's work. When a feature file takes over an operation, move the
// function there and delete it from this file.
//
// The few bodies marked "real" below are small pieces that start-up needs now;
// they move with their feature file like the others.
#include <QCloseEvent>
#include <QDir>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QString>

#include "app/dialogs.hpp"
#include "app/mapstead.hpp"

namespace mapstead {}  // namespace mapstead
