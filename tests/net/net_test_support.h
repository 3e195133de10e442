#pragma once

#include "app/data/net/http_error.h"

#include <QCoroTask>

#include <optional>
#include <stdexcept>
#include <string>

// QCoro::waitFor does not pass exceptions on (it would wait forever), so tasks are run through a
// wrapper that catches them.
template <typename T> struct TaskOutcome {
    std::optional<T> value;
    std::optional<HttpError> httpError;
    std::optional<std::string> otherError;
};

template <typename T> QCoro::Task<void> captureOutcome(QCoro::Task<T> task, TaskOutcome<T>* out) {
    try {
        out->value = co_await std::move(task);
    } catch (const HttpError& e) {
        out->httpError = e;
    } catch (const std::exception& e) {
        out->otherError = e.what();
    }
}

template <typename T> TaskOutcome<T> runTask(QCoro::Task<T> task) {
    TaskOutcome<T> out;
    QCoro::waitFor(captureOutcome(std::move(task), &out));
    return out;
}

// The HttpError the task threw, or none.
template <typename T> std::optional<HttpError> httpErrorOf(QCoro::Task<T> task) {
    return runTask(std::move(task)).httpError;
}

// The task's value; any error is rethrown as std::runtime_error (the test then fails).
template <typename T> T valueOf(QCoro::Task<T> task) {
    TaskOutcome<T> out = runTask(std::move(task));
    if (out.httpError)
        throw std::runtime_error(out.httpError->what());
    if (out.otherError)
        throw std::runtime_error(*out.otherError);
    return std::move(*out.value);
}
