#pragma once
// A program's icon drawn from its built-in SVG at the sizes window managers ask for; drawn
// here rather than left to an image plug-in, which may not be installed.
#include <QIcon>
#include <QString>

// An empty icon when `resource` is no valid SVG.
QIcon ProgramIcon(const QString& resource);
