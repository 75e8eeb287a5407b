#pragma once
// Qt's own texts (context menus of edit boxes, standard buttons) in Czech, like the program's.
class QCoreApplication;

// Installs Qt's Czech translation (qtbase_cs from Qt's translations directory) in
// `application`, whatever the system's locale. False when it cannot be found; Qt's texts
// then stay English.
bool InstallQtCzechTranslation(QCoreApplication& application);
