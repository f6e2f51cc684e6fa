#pragma once
// The base of the window tests that share one program (ProgramFixture.h): made and shown once for
// the whole test case, and Reset before and after every test unless the test case says otherwise.

#include "ProgramFixture.h"

#include <QObject>

#include <memory>

namespace zovudaz_test {

class TProgramTest : public QObject {
    Q_OBJECT

protected:
    enum class TBetweenTests {
        // Every test starts from the program as Reset leaves it.
        Reset,
        // Each test goes on with the program as the test before left it.
        Keep,
    };
    explicit TProgramTest(TBetweenTests between = TBetweenTests::Reset) : between_(between) {}

    std::unique_ptr<TProgram> program_;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

private:
    TBetweenTests between_;
};

} // namespace zovudaz_test
