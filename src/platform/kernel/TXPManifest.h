#pragma once

#include <QObject>

// Stands for the executable's manifest that asks for the themed common controls. Qt draws its
// controls in the desktop's style anyway, so the component does nothing at run time.
class TXPManifest : public QObject
{
    Q_OBJECT

public:
    explicit TXPManifest(QObject *parent = nullptr);
};
