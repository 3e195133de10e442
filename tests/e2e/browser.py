"""A web browser for the journeys: Debian's chromium, headless, driven through its WebDriver
(chromium-driver, python3-selenium). It reaches only 127.0.0.1: every other address goes to a proxy
that does not exist and no name resolves, and the browser's own background services are off."""

import os

from selenium import webdriver
from selenium.common.exceptions import WebDriverException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select

from desk import fail, wait_for

CHROMIUM = "/usr/bin/chromium"
DRIVER = "/usr/bin/chromedriver"


class Browser:
    def __init__(self, root, width=1100, height=1000):
        os.makedirs(root, exist_ok=True)
        self.root = root
        opts = webdriver.ChromeOptions()
        opts.binary_location = CHROMIUM
        for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                    f"--window-size={width},{height}", f"--user-data-dir={os.path.join(root, 'profile')}",
                    "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
                    "--disable-component-update", "--disable-sync", "--disable-default-apps",
                    "--disable-domain-reliability", "--disable-client-side-phishing-detection",
                    "--no-pings", "--disable-features=OptimizationHints,MediaRouter,Translate,AutofillServerCommunication",
                    "--proxy-server=http://127.0.0.1:9", "--proxy-bypass-list=127.0.0.1",
                    "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1", "--lang=en-US"):
            opts.add_argument(arg)
        env_home = os.path.join(root, "home")
        os.makedirs(env_home, exist_ok=True)
        service = Service(DRIVER, log_path=os.path.join(root, "chromedriver.log"),
                          env={**os.environ, "HOME": env_home})
        self.driver = webdriver.Chrome(service=service, options=opts)

    def quit(self):
        try:
            self.driver.quit()
        except WebDriverException:
            pass

    def open(self, url):
        if not url.startswith("http://127.0.0.1:"):
            fail(f"the browser opens only the local network, not {url}")
        self.driver.get(url)

    def el(self, css):
        return self.driver.find_element(By.CSS_SELECTOR, css)

    def els(self, css):
        return self.driver.find_elements(By.CSS_SELECTOR, css)

    def select(self, css, value):
        Select(self.el(css)).select_by_value(value)

    def text(self, css):
        found = self.els(css)
        return found[0].text if found else ""

    def visible(self, css):
        found = self.els(css)
        return bool(found) and found[0].is_displayed()

    def wait(self, what, condition, timeout=60.0):
        def safe():
            try:
                return condition()
            except WebDriverException:
                return None
        return wait_for(f"browser: {what}", safe, timeout, interval=0.2)

    def shot(self, path):
        self.driver.save_screenshot(path)
        return path

    def shot_of(self, css, path):
        self.el(css).screenshot(path)
        return path

    def table_rows(self, css):
        """The cells' texts of each body row of a table."""
        rows = []
        for tr in self.els(css + " tbody tr"):
            rows.append([td.text for td in tr.find_elements(By.CSS_SELECTOR, "td")])
        return rows
