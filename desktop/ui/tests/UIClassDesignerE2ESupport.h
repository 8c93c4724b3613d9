// The class designer's fixture on the real server program: the model's classes imported, root
// logged in and a designer shown offscreen on that client.
#pragma once

#include "desktop/ui/tests/UIClassDesignerTestSupport.h"
#include "desktop/ui/tests/UIE2EClient.h"

namespace ClassDesignerTests {

class TClassDesignerServerTest : public e2e::TServerTest {
protected:
    void SetUp() override {
        SetUpKind = e2e::TSetUp::Classes;
        TServerTest::SetUp();
        fRoot = UITests::LoggedInClient(*Server);
        ASSERT_FALSE(HasFailure()) << "the login";
        fDesigner = ShownDesigner();
        fDesigner->SetClient(fRoot.get());
    }
    void TearDown() override {
        fDesigner.reset();
        fRoot.reset();
        TServerTest::TearDown();
    }

    std::unique_ptr<TYRClient> fRoot;
    std::unique_ptr<TClassDesigner> fDesigner;
};

} // namespace ClassDesignerTests
