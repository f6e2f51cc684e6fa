/*
 * Checks the French texts of the engine's exceptions, and that a handler for the base type still
 * sees which kind was thrown. The text checks run over a table whose rows return an exception by
 * value as the base type, which drops the derived part, so those rows vouch for the message alone.
 * The kind is covered by a second test that really throws and catches by reference.
 */
#include "engine/Exceptions.h"

#include <functional>
#include <gtest/gtest.h>
#include <typeinfo>

namespace {

struct TMessageCase {
    // Serves as failure output and as the suffix of the generated test name, so it must be unique
    // and made of letters, digits or underscores.
    const char* Name;
    // Whatever kind the lambda builds is converted to a plain Exception on return; the message
    // survives in the base part, the derived type does not.
    std::function<Exception()> Make;
    std::string Expected;
};

void PrintTo(const TMessageCase& c, std::ostream* os) {
    *os << c.Name;
}

class ExceptionMessages : public ::testing::TestWithParam<TMessageCase> {};

TEST_P(ExceptionMessages, AreTheProgramsFrenchTexts) {
    const Exception e = GetParam().Make();
    EXPECT_EQ(e.Message(), GetParam().Expected);
    // what() must agree with Message(), also for EAbort, whose text is empty.
    EXPECT_STREQ(e.what(), GetParam().Expected.c_str());
}

// The refused text is quoted exactly as given: ' 8 ' keeps both blanks, and an empty text leaves
// two apostrophes side by side. BadDuration is tried on both sides of its range, with 75 and -5.
INSTANTIATE_TEST_SUITE_P(
    Exceptions, ExceptionMessages,
    ::testing::Values(
        TMessageCase{"NotWholeNumber", [] { return EConvertError::NotWholeNumber("abc"); },
                     "'abc' n'est pas une valeur entière correcte"},
        TMessageCase{"NotWholeNumberEmpty", [] { return EConvertError::NotWholeNumber(""); },
                     "'' n'est pas une valeur entière correcte"},
        TMessageCase{"NotWholeNumberBlanks", [] { return EConvertError::NotWholeNumber(" 8 "); },
                     "' 8 ' n'est pas une valeur entière correcte"},
        TMessageCase{"NotTime", [] { return EConvertError::NotTime("00:60:00"); },
                     "'00:60:00' n'est pas une heure correcte"},
        TMessageCase{"BadDuration", [] { return EConvertError::BadDuration(75); },
                     "Durée incorrecte : 75 minutes (de 1 à 59)"},
        TMessageCase{"BadDurationNegative", [] { return EConvertError::BadDuration(-5); },
                     "Durée incorrecte : -5 minutes (de 1 à 59)"},
        TMessageCase{"FOpen", [] { return EFOpenError::ForFile("Zovudaz.ini"); },
                     "Impossible d'ouvrir le fichier Zovudaz.ini"},
        TMessageCase{"FCreate", [] { return EFCreateError::ForFile("Zovudaz.ini"); },
                     "Impossible de créer le fichier Zovudaz.ini"},
        TMessageCase{"Write", [] { return EWriteError(); }, "Erreur d'écriture dans le flux"},
        TMessageCase{"OutOfResources", [] { return EOutOfResources(); },
                     "Pas assez de timers disponibles"},
        TMessageCase{"MciUnknown", [] { return EMCIDeviceError::UnknownCode(); },
                     "Code d'erreur inconnu"},
        TMessageCase{"MciNoDevice", [] { return EMCIDeviceError::NoDeviceOpen(); },
                     "Aucun périphérique MCI ouvert"},
        TMessageCase{"MciOwnText", [] { return EMCIDeviceError("Fichier introuvable"); },
                     "Fichier introuvable"},
        TMessageCase{"Abort", [] { return EAbort(); }, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

// The shell catches the base type: each kind must arrive there as itself.
TEST(Exceptions, EachKindIsCaughtAsAnExceptionAndKeepsItsKind) {
    const std::function<void()> throwers[] = {
        [] { throw EConvertError::NotWholeNumber("x"); },
        [] { throw EFOpenError::ForFile("f"); },
        [] { throw EFCreateError::ForFile("f"); },
        [] { throw EWriteError(); },
        [] { throw EOutOfResources(); },
        [] { throw EMCIDeviceError::UnknownCode(); },
        [] { throw EAbort(); },
    };
    // Runs parallel to throwers: entry i is the kind expected from thrower i, so a new kind goes
    // into both arrays at the same position.
    const std::type_info* kinds[] = {&typeid(EConvertError),   &typeid(EFOpenError),
                                     &typeid(EFCreateError),   &typeid(EWriteError),
                                     &typeid(EOutOfResources), &typeid(EMCIDeviceError),
                                     &typeid(EAbort)};
    for (std::size_t i = 0; i < std::size(throwers); ++i) {
        try {
            throwers[i]();
            // Reached only when the call returned normally; the failure is noted and the loop goes
            // on to the next kind.
            ADD_FAILURE() << "nothing thrown";
        } catch (const Exception& e) {
            // Since e is a reference, typeid gives the type of the thrown object; caught by value
            // it would be Exception each time.
            EXPECT_EQ(typeid(e), *kinds[i]);
        }
    }
}

} // namespace
