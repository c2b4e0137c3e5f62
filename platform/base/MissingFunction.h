#pragma once

namespace kelo {

// A stand-in for a function of a library that could not be loaded (a plugin's function table, Plugins.h): it
// takes the function's exact arguments and answers `Failure::answer<Result>()`, the failure the library
// itself reports when it cannot start.
//
//   struct CurlFailure { template<typename Result> static Result answer(); };
//   api.easy_init = &MissingFunction<CurlFailure, decltype(api.easy_init)>::call;
template<typename Failure, typename Function> struct MissingFunction;

template<typename Failure, typename Result, typename... Args>
struct MissingFunction<Failure, Result (*)(Args...)>
{
    static Result call(Args...) { return Failure::template answer<Result>(); }
};

template<typename Failure, typename Result, typename... Args>
struct MissingFunction<Failure, Result (*)(Args..., ...)>
{
    static Result call(Args..., ...) { return Failure::template answer<Result>(); }
};

} // namespace kelo
