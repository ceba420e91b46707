#pragma once
// Everything of the self-update that needs neither windows nor network.
#include <corvane/update/base64.hpp>
#include <corvane/update/installer.hpp>
#include <corvane/update/records.hpp>
#include <corvane/update/rfc3339.hpp>
#include <corvane/update/semver.hpp>
#include <corvane/update/state.hpp>
#include <corvane/update/verify.hpp>
