#pragma once
// Rows of a query as text, one a line ("a|b|NULL"), sorted: readable when an expectation fails
// and comparable between two files.
#include "dao/Database.h"

#include <string>

std::string tableRows(const dao::Database& db, const QString& sql, const dao::Params& params = {});
