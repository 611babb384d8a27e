#pragma once

#include "config/JVM.h"

class Properties;

// Relative paths of the configuration (jar and library folders, the VM library, the Java home, the splash
// image) name places below the home folder, the current directory while the configuration is read and when
// the launch begins.
// Before the launch enters another working directory they are made absolute, so that the VM and the launcher
// still find them. Without a working directory, or with the home folder as it, every path stays as written.

// True when the settings name a working directory that is not the current directory.
bool entersAnotherDirectory(const Properties& properties);

// Makes the relative elements of the jar list and the library path, and a relative VM library path, Java
// home or splash image of the settings, absolute against the current directory.
void makeConfiguredPathsAbsolute(Properties& properties);

// The VM's record with its Java home, JRE path and VM library path made absolute the same way.
JVM withAbsolutePaths(const JVM& jvm);
