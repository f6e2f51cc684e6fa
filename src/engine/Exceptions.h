#pragma once
// The failure family: every failure that reaches the user is one of these, with a French message.

#include <exception>
#include <string>

class Exception : public std::exception {
public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// A text that is not a whole number, or not a time of day.
class EConvertError : public Exception {
public:
    using Exception::Exception;
    // "'<text>' n'est pas une valeur entière correcte"
    static EConvertError NotWholeNumber(const std::string& text);
    // "'<text>' n'est pas une heure correcte"
    static EConvertError NotTime(const std::string& text);
    // "Durée incorrecte : <n> minutes (de 1 à 59)"
    static EConvertError BadDuration(int minutes);
};

// "Impossible d'ouvrir le fichier <name>"
class EFOpenError : public Exception {
public:
    using Exception::Exception;
    static EFOpenError ForFile(const std::string& fileName);
};

// "Impossible de créer le fichier <name>"
class EFCreateError : public Exception {
public:
    using Exception::Exception;
    static EFCreateError ForFile(const std::string& fileName);
};

// "Erreur d'écriture dans le flux"
class EWriteError : public Exception {
public:
    EWriteError();
};

// "Pas assez de timers disponibles"
class EOutOfResources : public Exception {
public:
    EOutOfResources();
};

// The sound device: the sound layer's own French description, "Code d'erreur inconnu" when it
// has none, or "Aucun périphérique MCI ouvert" when playing with no device open.
class EMCIDeviceError : public Exception {
public:
    using Exception::Exception;
    static EMCIDeviceError UnknownCode();
    static EMCIDeviceError NoDeviceOpen();
};

// The silent failure: never shown.
class EAbort : public Exception {
public:
    EAbort() : Exception("") {}
};
