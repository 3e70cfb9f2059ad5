#pragma once
// Common set-up of the screen-foundation tests: fonts, scale 1, a program end that throws, and
// every screen unloaded afterwards.
#include "support/GuiTest.h"
#include "runtime/ProgramEnd.h"
#include "common/Global.h"
#include "ui/Fonts.h"
#include "ui/FormRegistry.h"

#include <gtest/gtest.h>
#include <optional>

class UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static const bool fonts = (ui::setupFonts(), true);
        (void)fonts;
        Global::gScale = Currency(1);
        program::setEndHandler([this](int code) {
            endedWith = code;
            throw ProgramEnded(code);
        });
    }
    void TearDown() override
    {
        ui::FormRegistry::clear();
        guitest::flush();
        program::setEndHandler(nullptr);
    }
    std::optional<int> endedWith;
};
