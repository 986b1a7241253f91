// How the core's boundary functions are declared on each platform.
#pragma once

#if defined(_WIN32)
// Plain, undecorated names: on x64 there is one calling convention.
#define FENWA_EXPORT extern "C" __declspec(dllexport)
// The viewer wrappers keep C linkage, like the functions they stand for.
#define FENWA_VIEWER_LINKAGE extern "C"
#else
#define FENWA_EXPORT extern "C" __attribute__((visibility("default")))
// glibc declares select() in almost every header; C++ linkage keeps the
// wrapper of the viewer's select apart from it.
#define FENWA_VIEWER_LINKAGE
#endif
