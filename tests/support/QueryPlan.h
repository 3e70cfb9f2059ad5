#pragma once
// The engine's plan of a statement, every placeholder left unbound.
#include <QString>
#include <QStringList>

// One line per step of the plan ("SEARCH ...", "SCAN ...").
QStringList queryPlan(const QString& sql);
