// The ABI device of the main-window tests: the real device service on the simulated device,
// polling fast, and the live frame on a clock the test moves.
#pragma once

#include "SimAbiDevice.h"
#include "SimTicks.h"
#include "UntAppPages.h"
#include "UntHidDeviceService.h"

#include <memory>

// Made by a page factory's CreateDeviceService and CreateFraViewMeas.
class TSimAbiService
{
public:
    explicit TSimAbiService(TSimAbiDevice &sim) : FSim(sim) {}

    THidDeviceService *CreateDeviceService(QObject *owner)
    {
        THidDeviceService::TOptions options;
        options.ProbeIntervalMs = 5;
        options.ReadTimeoutMs = 1;
        FService = new THidDeviceService(FSim.Link(), options, owner);
        return FService;
    }
    TLiveMeasPage *CreateFraViewMeas(QWidget *parent)
    {
        return new TLiveMeasPageHost(FService, parent, Ticks);
    }

    std::shared_ptr<TSimTicks> Ticks = std::make_shared<TSimTicks>();

private:
    TSimAbiDevice &FSim;
    THidDeviceService *FService = nullptr;
};
