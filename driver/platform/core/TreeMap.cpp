#include "core/TreeMap.h"

namespace Platform {

TreeMap::TreeMap(const AllocCallbacks* callbacks, uint32_t kind) : root_(&nil_), callbacks_(callbacks), kind_(kind) {
    nil_.left = nil_.right = nil_.parent = &nil_;
    nil_.color = Black;
}

TreeMap::~TreeMap() { FreeNodes(root_); }

void TreeMap::FreeNodes(Node* node) {
    // Iterative so that no depth of tree can exhaust the stack: free leaves,
    // climbing back through the parents.
    while (node != &nil_) {
        if (node->left != &nil_) {
            node = node->left;
        } else if (node->right != &nil_) {
            node = node->right;
        } else {
            Node* parent = node->parent;
            if (parent != &nil_) {
                (parent->left == node ? parent->left : parent->right) = &nil_;
            }
            Release(*callbacks_, node);
            node = parent;
        }
    }
    root_ = &nil_;
    count_ = 0;
}

TreeMap::Node* TreeMap::Insert(uint64_t start, uint64_t end, uint64_t value) {
    auto* node = static_cast<Node*>(Allocate(*callbacks_, sizeof(Node), 8, kind_));
    if (node == nullptr) {
        return nullptr;
    }
    *node = {&nil_, &nil_, &nil_, Red, end, start, end, value};
    Node* parent = &nil_;
    for (Node* at = root_; at != &nil_;) {
        if (at->maxEnd < end) {
            at->maxEnd = end;
        }
        parent = at;
        at = at->start > start ? at->left : at->right;
    }
    node->parent = parent;
    if (parent == &nil_) {
        root_ = node;
    } else if (parent->start > start) {
        parent->left = node;
    } else {
        parent->right = node;
    }
    RebalanceAfterInsert(node);
    ++count_;
    return node;
}

uint64_t TreeMap::MaxOfChildren(const Node* node) const {
    uint64_t m = node->end;
    if (node->left != &nil_ && node->left->maxEnd > m) {
        m = node->left->maxEnd;
    }
    if (node->right != &nil_ && node->right->maxEnd > m) {
        m = node->right->maxEnd;
    }
    return m;
}

void TreeMap::RotateLeft(Node* x) {
    Node* y = x->right;
    x->right = y->left;
    if (y->left != &nil_) {
        y->left->parent = x;
    }
    y->parent = x->parent;
    if (x->parent == &nil_) {
        root_ = y;
    } else if (x == x->parent->left) {
        x->parent->left = y;
    } else {
        x->parent->right = y;
    }
    y->left = x;
    x->parent = y;
    y->maxEnd = x->maxEnd;
    x->maxEnd = MaxOfChildren(x);
}

void TreeMap::RotateRight(Node* x) {
    Node* y = x->left;
    x->left = y->right;
    if (y->right != &nil_) {
        y->right->parent = x;
    }
    y->parent = x->parent;
    if (x->parent == &nil_) {
        root_ = y;
    } else if (x == x->parent->right) {
        x->parent->right = y;
    } else {
        x->parent->left = y;
    }
    y->right = x;
    x->parent = y;
    y->maxEnd = x->maxEnd;
    x->maxEnd = MaxOfChildren(x);
}

void TreeMap::RebalanceAfterInsert(Node* node) {
    while (node->parent->color == Red) {
        Node* parent = node->parent;
        Node* grand = parent->parent;
        const bool parentIsLeft = parent == grand->left;
        Node* uncle = parentIsLeft ? grand->right : grand->left;
        if (uncle->color == Red) {
            parent->color = Black;
            uncle->color = Black;
            grand->color = Red;
            node = grand;
            continue;
        }
        if (parentIsLeft) {
            if (node == parent->right) {
                node = parent;
                RotateLeft(node);
            }
            node->parent->color = Black;
            grand->color = Red;
            RotateRight(grand);
        } else {
            if (node == parent->left) {
                node = parent;
                RotateRight(node);
            }
            node->parent->color = Black;
            grand->color = Red;
            RotateLeft(grand);
        }
    }
    root_->color = Black;
}

void TreeMap::Transplant(Node* from, Node* to) {
    if (from->parent == &nil_) {
        root_ = to;
    } else if (from == from->parent->left) {
        from->parent->left = to;
    } else {
        from->parent->right = to;
    }
    // Also when `to` is the nil node: the rebalance climbs from it.
    to->parent = from->parent;
}

void TreeMap::RefreshMaxEndUpward(Node* node) {
    for (; node != &nil_; node = node->parent) {
        node->maxEnd = MaxOfChildren(node);
    }
}

void TreeMap::Move(Node* node, uint64_t start, uint64_t end) {
    node->start = start;
    node->end = end;
    RefreshMaxEndUpward(node);
}

void TreeMap::Erase(Node* z) {
    // The successor moves into z's place by relinking, never by copying its
    // fields, so that callers holding node pointers keep valid ones.
    Node* y = z;
    uint32_t removedColor = y->color;
    Node* x;
    Node* changedFrom;
    if (z->left == &nil_) {
        x = z->right;
        changedFrom = z->parent;
        Transplant(z, z->right);
    } else if (z->right == &nil_) {
        x = z->left;
        changedFrom = z->parent;
        Transplant(z, z->left);
    } else {
        y = z->right;
        while (y->left != &nil_) {
            y = y->left;
        }
        removedColor = y->color;
        x = y->right;
        if (y->parent == z) {
            x->parent = y;
            changedFrom = y;
        } else {
            changedFrom = y->parent;
            Transplant(y, y->right);
            y->right = z->right;
            y->right->parent = y;
        }
        Transplant(z, y);
        y->left = z->left;
        y->left->parent = y;
        y->color = z->color;
    }
    // The largest ends are made right before rebalancing, whose rotations
    // keep them right.
    RefreshMaxEndUpward(changedFrom);
    if (removedColor == Black) {
        RebalanceAfterErase(x);
    }
    nil_.parent = &nil_;
    nil_.color = Black;
    --count_;
    Release(*callbacks_, z);
}

void TreeMap::RebalanceAfterErase(Node* x) {
    while (x != root_ && x->color == Black) {
        Node* parent = x->parent;
        if (x == parent->left) {
            Node* w = parent->right;
            if (w->color == Red) {
                w->color = Black;
                parent->color = Red;
                RotateLeft(parent);
                w = parent->right;
            }
            if (w->left->color == Black && w->right->color == Black) {
                w->color = Red;
                x = parent;
                continue;
            }
            if (w->right->color == Black) {
                w->left->color = Black;
                w->color = Red;
                RotateRight(w);
                w = parent->right;
            }
            w->color = parent->color;
            parent->color = Black;
            w->right->color = Black;
            RotateLeft(parent);
        } else {
            Node* w = parent->left;
            if (w->color == Red) {
                w->color = Black;
                parent->color = Red;
                RotateRight(parent);
                w = parent->left;
            }
            if (w->right->color == Black && w->left->color == Black) {
                w->color = Red;
                x = parent;
                continue;
            }
            if (w->left->color == Black) {
                w->right->color = Black;
                w->color = Red;
                RotateLeft(w);
                w = parent->left;
            }
            w->color = parent->color;
            parent->color = Black;
            w->left->color = Black;
            RotateRight(parent);
        }
        x = root_;
    }
    x->color = Black;
}

} // namespace Platform
