#pragma once

#include <QString>

// The help page for a program in `programDir`: Help/Help.html beside the
// program (as in the build folder), else the installed copy under the data
// folder. When neither exists, the path beside the program.
QString FindHelpPage(const QString& programDir);
