#include "model/project_data.h"

#include "model/item.h"

#include <utility>

namespace qv::model {

namespace {

// Every default snapshot of the process shares this one empty project.
const std::shared_ptr<const ProjectData>& emptyProjectData()
{
    static const std::shared_ptr<const ProjectData> empty = std::make_shared<const ProjectData>();
    return empty;
}

} // namespace

ProjectSettings::ProjectSettings() : labelNames(defaultLabelNames()), labelColors(defaultLabelColors()) {}

ProjectSnapshot::ProjectSnapshot() : m_data(emptyProjectData()) {}

ProjectSnapshot::ProjectSnapshot(std::shared_ptr<const ProjectData> data)
    : m_data(data ? std::move(data) : emptyProjectData())
{
}

} // namespace qv::model
