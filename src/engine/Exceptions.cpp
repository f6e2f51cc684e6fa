/*
 * Builds the French messages in one place, so that the code that fails supplies only the text,
 * number or file name concerned. The named functions return the exception by value and throw
 * nothing themselves; the caller writes the throw.
 */
#include "engine/Exceptions.h"

EConvertError EConvertError::NotWholeNumber(const std::string& text) {
    return EConvertError("'" + text + "' n'est pas une valeur entière correcte");
}

EConvertError EConvertError::NotTime(const std::string& text) {
    return EConvertError("'" + text + "' n'est pas une heure correcte");
}

EConvertError EConvertError::BadDuration(int minutes) {
    return EConvertError("Durée incorrecte : " + std::to_string(minutes) + " minutes (de 1 à 59)");
}

EFOpenError EFOpenError::ForFile(const std::string& fileName) {
    return EFOpenError("Impossible d'ouvrir le fichier " + fileName);
}

EFCreateError EFCreateError::ForFile(const std::string& fileName) {
    return EFCreateError("Impossible de créer le fichier " + fileName);
}

// The message is fixed, so this type is thrown by plain construction, with no text from the
// caller.
EWriteError::EWriteError() : Exception("Erreur d'écriture dans le flux") {}

EOutOfResources::EOutOfResources() : Exception("Pas assez de timers disponibles") {}

EMCIDeviceError EMCIDeviceError::UnknownCode() {
    return EMCIDeviceError("Code d'erreur inconnu");
}

EMCIDeviceError EMCIDeviceError::NoDeviceOpen() {
    return EMCIDeviceError("Aucun périphérique MCI ouvert");
}
