#pragma once

// The launcher's whole view of the operating system; each area header states its Windows call and its Linux
// counterpart.
#include "platform/CacheFiles.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/JavaLayout.h"
#include "platform/Library.h"
#include "platform/Memory.h"
#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/Window.h"
