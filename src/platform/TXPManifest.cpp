/*
 * A QObject component whose only shown behaviour is taking a parent.
 */
#include "TXPManifest.h"

TXPManifest::TXPManifest(QObject *parent) : QObject(parent) {}
