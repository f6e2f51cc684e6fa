/*
 * Ties one program's life to Qt Test's hooks, from initTestCase to cleanupTestCase; a Show that
 * fails there keeps the tests from running.
 */
#include "ProgramTest.h"

#include <QTest>

namespace zovudaz_test {

void TProgramTest::initTestCase() {
    program_ = std::make_unique<TProgram>();
    QVERIFY(program_->Show());
}

void TProgramTest::init() {
    if (between_ == TBetweenTests::Reset) {
        program_->Reset();
    }
}

void TProgramTest::cleanup() {
    if (between_ == TBetweenTests::Reset) {
        program_->Reset();
    }
}

void TProgramTest::cleanupTestCase() {
    program_.reset();
}

} // namespace zovudaz_test
