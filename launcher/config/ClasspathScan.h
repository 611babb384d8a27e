#pragma once

#include <string>

class Properties;

// The folder scans of the class path and library path keys, run when the key is applied. An empty folder text
// is ignored (it would name the root of the current drive). A symbolic link, junction or other reparse point
// is never descended into, so a link loop cannot make a scan endless.

// Appends ";" folder name (the folder with a trailing separator) to the jar list for every file of the folder
// whose name is longer than ".jar" and ends in it (any case), in the order the folder lists them; recursive
// descends into each sub-folder where it is listed. A folder that does not exist adds nothing. Any failure is
// reported as "Error adding jars to classpath.".
void addJarsToClasspath(Properties& properties, const std::wstring& directory, bool recursive);

// Appends ";" folder to the library path, whether the folder exists or not; recursive then does the same for
// every sub-folder, each before its own sub-folders; a linked sub-folder is added but not descended into. Any
// failure is reported as "Error adding directories to java.library.path.".
void addLibraryPathDirs(Properties& properties, const std::wstring& directory, bool recursive);
