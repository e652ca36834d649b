#pragma once

#include <cstddef>
#include <string>
#include <system_error>
#include <utility>

// What an operation tells its caller: done, or which failure happened, with
// what a message about it needs (the name that was not found, the operator,
// the file and the system's reason). The core never prints; the shell turns a
// status into its text (parser/Report.h).
//
// A code alone converts to a status without context, and a status compares
// equal to its code: `return Status::sizesDiffer;`, `status == Status::ok`.
class Status {
public:
    enum Code {
        ok,
        relationNotFound,
        attributeNotFound,
        sizesDiffer,             // a row or relation of another width
        attributesDiffer,        // a relation with other attribute names
        indexOutOfBounds,        // a row or attribute index outside the relation
        unionIncompatible,       // the operands of a union have other attribute names
        diffIncompatible,        // the operands of a difference have other attribute names
        renameCountDiffers,      // the names of a rename do not match the attributes
        intersectIncompatible,   // the operands of an intersection have other attribute names
        divisorNameMissing,      // the divisor has a name the dividend lacks
        sortKeyNotFound,         // a sort key names no attribute
        groupAttributeNotFound,  // a grouping name or aggregate attribute names no attribute
        groupNeedsInteger,       // sum or avg of an attribute that is not INTEGER
        notEnoughMemory,         // the result would not fit in the memory the process can get
        interrupted,             // stopped at a safe point on request (Ctrl-C); the value is partial
        saveFailed,              // a database file could not be written; the subject is the file
        openFailed,              // a database file could not be read; the subject is the file
        openCycle,               // the file is being replayed already; the subject is the file
        // Statements the shell could not read or carry out.
        syntaxError,  // "Syntax error!" and its numbered forms, by where the reading stopped
        syntaxError1,
        syntaxError2,
        syntaxError3,
        invalidAttributeType,  // CREATE TABLE; the subject is the type
        updateNoAttribute,     // UPDATE assigns an attribute the relation lacks
        updateWrongType,       // UPDATE assigns a value of the other type
    };

    // Not explicit: a code is a status without context.
    Status(Code code = ok) : what(code) {}
    Status(Code code, std::string subject) : what(code), about(std::move(subject)) {}

    Code code() const { return what; }
    bool failed() const { return what != ok; }
    // The name or file the failure is about; empty when the code says it all.
    const std::string& subject() const { return about; }
    // The operator or statement that failed, when its caller named it.
    const std::string& operation() const { return during; }
    // The system's reason, for failures of files; empty otherwise.
    std::error_code reason() const { return cause; }
    // How many times the failure happened: the rows or relations that refused
    // alike, each of which gets the message.
    std::size_t count() const { return times; }

    Status& withOperation(std::string name) & {
        during = std::move(name);
        return *this;
    }
    Status&& withOperation(std::string name) && { return std::move(withOperation(std::move(name))); }
    Status& withReason(std::error_code error) & {
        cause = error;
        return *this;
    }
    Status&& withReason(std::error_code error) && { return std::move(withReason(error)); }
    Status& withCount(std::size_t count) & {
        times = count;
        return *this;
    }
    Status&& withCount(std::size_t count) && { return std::move(withCount(count)); }

    friend bool operator==(const Status& status, Code code) { return status.what == code; }
    // Two statuses are equal when their codes are: the context explains, it
    // does not make another failure.
    friend bool operator==(const Status& first, const Status& second) { return first.what == second.what; }

private:
    Code what;
    std::string about;
    std::string during;
    std::error_code cause;
    std::size_t times = 1;
};

// A value together with the status of the operation that made it. The value is
// meaningful either way: it is what the operation yields after that failure.
template <typename T>
struct Result {
    T value;
    Status status = Status::ok;

    bool ok() const { return status == Status::ok; }
};
