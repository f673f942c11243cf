#include "ApiResponse.h"

namespace app {

ApiResponse ApiResponse::failure() {
    ApiResponse response;
    response.statusCode = kFailureStatus;
    response.statusText = kFailureText;
    return response;
}

} // namespace app
