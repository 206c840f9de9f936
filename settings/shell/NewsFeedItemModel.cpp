#include "NewsFeedItemModel.h"

#include <utility>

namespace UI_NewsFeed {

NewsFeedItemModel::NewsFeedItemModel(QString id, QString title, QString description, QString link, QString imageSource,
                                     QString logoImageSource)
    : m_id(std::move(id)), m_title(std::move(title)), m_description(std::move(description)), m_link(std::move(link)),
      m_imageSource(std::move(imageSource)), m_logoImageSource(std::move(logoImageSource)) {}

} // namespace UI_NewsFeed
