#pragma once

// Property values that the renderer's tests give their layers. Header-only, like the project builder.
#include "model/layer.h"
#include "model/property.h"

#include <QStringView>
#include <QVariant>

#include <gtest/gtest.h>

namespace qv::test {

inline void setTransform(model::Layer& layer, const char16_t* id, const QVariant& value)
{
    ASSERT_TRUE(model::setPropertyValue(layer.transform, QStringView(id), value));
}

} // namespace qv::test
