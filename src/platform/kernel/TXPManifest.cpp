/*
 * Constructs a no-op component that only passes its parent to QObject.
 */
#include "platform/kernel/TXPManifest.h"

TXPManifest::TXPManifest(QObject *parent) : QObject(parent) {}
