// The one table of causes: what a place gives back (a USB stick, a FUSE program, a network share, a
// disk) is told in the program's own words, never in the system's English, read or written; the
// errors that say the place itself is gone are known as such.
#include "dao/DbError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

TEST(SystemCauses, EveryErrorAPlaceGivesIsToldInTheProgramsWordsAndAGonePlaceIsKnown)
{
    const struct {
        int error;
        bool gone;
    } cases[] = {
        {ENOENT, true},    {ENOTDIR, true},    {ENOTCONN, true},    {ENODEV, true},     {ENXIO, true},
        {ENOMEDIUM, true}, {ESTALE, true},     {EHOSTDOWN, true},   {EHOSTUNREACH, true}, {ENETUNREACH, true},
        {ETIMEDOUT, true}, {EIO, false},       {EINVAL, false},     {EACCES, false},    {EPERM, false},
        {EROFS, false},    {ENOSPC, false},    {EDQUOT, false},     {EFBIG, false},     {EOPNOTSUPP, false},
        {EMFILE, false},   {ENOMEM, false},    {ETXTBSY, false},    {EMLINK, false},    {ENAMETOOLONG, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        for (const bool writing : {false, true}) {
            const QString cause = dao::systemCause(c.error, writing);
            EXPECT_TRUE(std::none_of(cause.begin(), cause.end(), [](QChar ch) { return ch.isLetter() && ch.unicode() < 0x80; }))
                << cause.toStdString();
        }
        EXPECT_EQ(dao::placeGone(c.error), c.gone);
    }
}
