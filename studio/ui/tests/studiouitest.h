// One QApplication and one home folder for the whole test executable.
#pragma once

#include <QApplication>

QApplication* StudioTestApp();
