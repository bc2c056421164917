#include "Errors.h"

namespace talveron::odbc {

using engine::ErrorCode;

std::string_view connectStateFor(ErrorCode code) {
    switch (code) {
        case ErrorCode::BadLogin:
        case ErrorCode::ForeignWorkgroup:
            return "28000";  // invalid authorization
        case ErrorCode::InUse:
            return "08004";  // the data source rejected the connection
        case ErrorCode::NoPermission:
            return "42000";  // the account may not open the database
        default:
            return "08001";  // unable to establish the connection
    }
}

std::string_view statementStateFor(ErrorCode code) {
    switch (code) {
        case ErrorCode::SqlError:
        case ErrorCode::NoPermission:
            return "42000";  // syntax error or access violation
        case ErrorCode::DuplicateValue:
        case ErrorCode::ConstraintViolation:
            return "23000";  // integrity constraint violation
        case ErrorCode::InUse:
        case ErrorCode::LockTimeout:
            return "HYT00";  // the wait for another session's lock ran out
        case ErrorCode::QueryTimeout:
            return "HYT00";  // the statement's time limit ran out
        case ErrorCode::WriteConflict:
        case ErrorCode::TransactionEnded:
            return "40001";  // serialization failure: the transaction was rolled back
        case ErrorCode::Cancelled:
            return "HY008";  // operation canceled
        default:
            return "HY000";
    }
}

}  // namespace talveron::odbc
